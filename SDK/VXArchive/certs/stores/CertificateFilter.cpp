/*
 * Decides whether a single certificate belongs in a listing, either by the VX_CERTS flags or by
 * one search criterion. The flags are looked up in a table of tests, and the certificate has to
 * pass the test of each row whose flag is set. A criterion is compared as text for names and
 * e-mail addresses, and byte by byte for other items.
 */
#include "certs/stores/CertificateFilter.h"

#include <algorithm>

namespace {

bool isOpenPGP(const VXCertificate& certificate)
{
    return certificate.getType() == VX_CERT_TYPE_OPENPGP;
}

/// The key usage of an X.509 holder is left to the strict check, which the user can turn off. It only serves here to
/// pass over the authorities that come along in a chain.
bool isMeantFor(const VXCertificate& certificate, bool hasRole)
{
    // An OpenPGP key gets through by its role alone; an X.509 certificate without the role still
    // passes as an end entity.
    return hasRole || (!isOpenPGP(certificate) && (certificate.getFlags() & VXCertificate::FLAG_END_ENTITY));
}

struct Test {
    VXUINT32 flags;
    bool (*passes)(const VXCertificate&);
};

// A row with two flags applies as soon as one of them is set. Rows add up: asking for signers with
// a private key takes both tests.
constexpr Test kTests[] = {
    {VX_CERTS_WITH_PRIVATE_KEY | VX_CERTS_PERSONAL, [](const VXCertificate& each) { return each.hasPrivateKey(); }},
    {VX_CERTS_ZIP_RECIPIENTS,
     [](const VXCertificate& each) {
         return each.text(VX_CERT_KEY_ALGORITHM) == L"RSA" && isMeantFor(each, each.isEncryptionKey());
     }},
    {VX_CERTS_ZIP_SIGNERS,
     [](const VXCertificate& each) { return !isOpenPGP(each) && isMeantFor(each, each.isSigningKey()); }},
    {VX_CERTS_OPENPGP_RECIPIENTS, [](const VXCertificate& each) { return isOpenPGP(each) && each.isEncryptionKey(); }},
    {VX_CERTS_OPENPGP_SIGNERS, [](const VXCertificate& each) { return isOpenPGP(each) && each.isSigningKey(); }},
};

} // namespace

VXBOOL vxPassesFlags(const VXCertificate& certificate, VXUINT32 flags)
{
    // With no type flag, or with both, the type excludes neither kind.
    const VXUINT32 types = flags & (VX_CERTS_X509 | VX_CERTS_OPENPGP);
    if (types != 0 && !(types & certificate.getType()))
        return false;
    return std::ranges::all_of(kTests,
                               [&](const Test& test) { return !(flags & test.flags) || test.passes(certificate); });
}

VXBOOL vxMatches(const VXCertificate& certificate, const VXCertificateStore::VXSelect& criterion)
{
    // An empty criterion matches whatever the certificate holds; a length without data matches
    // nothing.
    if (criterion.length == 0 || !criterion.data)
        return criterion.length == 0;
    const VXUINT32 item = criterion.type & VX_CERT_ITEM_MASK;
    const bool isText =
        item == VX_CERT_DISPLAY_NAME || item == VX_CERT_SUBJECT || item == VX_CERT_ISSUER || item == VX_CERT_EMAIL;
    if (!isText)
        return std::ranges::equal(certificate.blob(criterion.type), vxBytes(criterion.data, criterion.length));

    // The length counts bytes: where a VXCHAR takes 4, a length of 20 means 5 characters.
    const VXString wanted(std::wstring_view(static_cast<VXCSTR>(criterion.data), criterion.length / sizeof(VXCHAR)));
    const VXString text = certificate.text(criterion.type);
    // A certificate that lacks the item never matches, and only e-mail addresses are compared
    // without regard to case.
    return !text.isEmpty() && (item == VX_CERT_EMAIL ? text.compareToIgnoreCase(wanted) : text.compareTo(wanted)) == 0;
}
