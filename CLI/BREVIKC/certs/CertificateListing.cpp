/*
 * Prints certificates as table rows, either one alone or a whole store in two sections. `listCert`
 * fetches each type, `printSection` sorts it and prints the heading, and `printCert` writes the
 * row. The widths in `printCert` and the headings in `listCert` have to agree, so a change to one
 * needs the other. Dates are formatted by the global options, which must exist by then.
 */
#include "BREVIKC/certs/CertificateListing.h"

#include "BREVIKC/console/Print.h"
#include "BREVIKC/options/ZipOptions.h"
#include "core/ShownText.h"

#include <algorithm>

namespace {

/// A key id is shown by its second half.
constexpr VXUINT32 kShortKeyIdStart = 8;

// Keeps the sort keys beside the certificate, so that sorting does not ask for them at each
// comparison.
struct CertData {
    VXCertificatePtr certificate;
    VXString name;
    VXString identifier;
    VXDate expires;
};

bool compareCertData(const CertData& a, const CertData& b)
{
    // Names that differ only in case count as equal here, and the earlier expiry then comes first.
    if (const int order = VXString::compareIgnoreCase(a.name, b.name))
        return order < 0;
    if (a.expires != b.expires)
        return a.expires < b.expires;
    // Settles keys with the same name and expiry; rows equal in everything give false both ways,
    // as sorting requires.
    return VXString::compareCollate(a.identifier, b.identifier) < 0;
}

/// False, with nothing printed, when there are no certificates.
bool printSection(const VXCertificateList& certificates, VXCSTR heading)
{
    if (certificates.empty())
        return false;
    std::vector<CertData> rows;
    for (const VXCertificatePtr& certificate : certificates) {
        rows.push_back({certificate, certificate->text(), certificate->text(VX_CERT_KEY_ID), {}});
        certificate->getDate(rows.back().expires, VX_CERT_NOT_AFTER);
    }
    std::ranges::sort(rows, compareCertData);

    print(heading);
    for (const CertData& row : rows)
        printCert(row.certificate);
    printNewLine();
    return true;
}

VXString formatStatus(VXUINT32 status)
{
    // Five characters, as wide as the "Flags" heading. A trusted certificate that has expired and
    // whose revocation is unknown shows as [E?T]; if it is known to be revoked, R takes the place
    // of the question mark.
    const VXCHAR column[] = {L'[',
                             status & VX_CERT_STATUS_EXPIRED ? L'E' : L'-',
                             status & VX_CERT_STATUS_REVOKED              ? L'R'
                             : status & VX_CERT_STATUS_REVOCATION_UNKNOWN ? L'?'
                                                                          : L'-',
                             status & VX_CERT_STATUS_UNTRUSTED ? L'-' : L'T',
                             L']',
                             L'\0'};
    return column;
}

VXString formatName(const VXCertificate& certificate)
{
    const bool isExternal = certificate.getFlags() & VXCertificate::FLAG_EXTERNAL_KEY;
    // Only a certificate with an external key shows a second name: "Signer" with the second name
    // "Card" becomes "Signer (Card)". The joined text goes through `vxShownText` as a whole, so
    // the second name is covered too.
    const VXString second = isExternal ? certificate.text(VX_CERT_SECOND_NAME) : VXString();
    return vxShownText((second.isEmpty() ? certificate.text() : certificate.text() + L" (" + second + L")").view());
}

} // namespace

void printCert(const VXCertificate* certificate)
{
    if (!certificate)
        return;
    const VXString algorithm = certificate->text(VX_CERT_KEY_ALGORITHM);
    VXDate end;
    // With no end date the text is empty, and the width of 10 below fills the column with blanks,
    // so the name stays in line.
    const VXString expires = certificate->getDate(end, VX_CERT_NOT_AFTER) ? g_pOptions->formatDate(end, false) : L"";
    // Elgamal is shortened because the first column has three places.
    printFormat(L"%1!3s! %2!4lu! %3!s! %4!10s! ", algorithm == L"Elgamal" ? L"ELG" : algorithm.c_str(),
                certificate->number(VX_CERT_KEY_BITS), formatStatus(certificate->check()), expires);
    if (certificate->getType() == VX_CERT_TYPE_OPENPGP)
        printFormat(L"0x%1!s! ", certificate->text(VX_CERT_KEY_ID).substring(kShortKeyIdStart));
    printFormat(L"%1!s!\n", formatName(*certificate));
}

void listCert(const VXCertificateStore* store)
{
    // A null store gives two empty lists, and so ends in the same message as an empty store.
    const auto certificates = [&](VXUINT32 type) { return store ? store->getCertificates(type) : VXCertificateList(); };
    const bool hasX509 = printSection(certificates(VX_CERTS_X509), L"X509 Certificates\n"
                                                                   L"Alg Size Flags Expires    Name\n"
                                                                   L"--- ---- ----- ---------- -------\n");
    const bool hasOpenPGP =
        printSection(certificates(VX_CERTS_OPENPGP), L"OpenPGP Keys\n"
                                                     L"Alg Size Flags Expires    Key ID     User ID\n"
                                                     L"--- ---- ----- ---------- ---------- ---------\n");
    if (!hasX509 && !hasOpenPGP)
        printLine(L"No certificate found");
}
