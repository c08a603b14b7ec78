/*
 * Prints certificates and CRLs as text, and encodes binary data as PEM. printCertificate and
 * printCRL return whether the entry was shown properly, which their caller uses for numbering and
 * success. Names, dates and hexadecimal data each have one helper that both share, so the layout
 * with its three-space indent stays alike. The verbose option adds names, key details and the
 * revoked serial numbers.
 */
#include "VXCertTool/Printers.h"

#include "VXCertTool/Console.h"

#include <Arcavel/VXDate.h>
#include <Arcavel/VXEncoding.h>

#include <algorithm>
#include <cstdio>
#include <ctime>

namespace certtool {

namespace {

constexpr std::size_t kBytesPerLine = 16;
// Serial numbers are shown in groups of two bytes, that is four digits.
constexpr std::size_t kSerialGroupSize = 2;
constexpr std::size_t kPemLineLength = 76;

// A usage bit without a row here appears only in the hexadecimal number.
constexpr std::pair<VXUINT32, const char*> kKeyUsageNames[] = {
    {VX_KEY_USAGE_DIGITAL_SIGNATURE, "Digital Signature"},
    {VX_KEY_USAGE_NON_REPUDIATION, "Non-Repudiation"},
    {VX_KEY_USAGE_KEY_ENCIPHERMENT, "Key Encipherment"},
};

std::string hexadecimal(unsigned value, int digits)
{
    // Two digits for each byte and the terminator. `digits` is a minimum width, filled with zeros:
    // 5 with a width of 2 gives "05".
    char text[2 * sizeof value + 1];
    std::snprintf(text, sizeof text, "%0*X", digits, value);
    return text;
}

/// A line for each of the attributes, which semicolons separate.
void printName(std::string_view label, const VXString& name)
{
    printLine(label);
    const std::string text = vxNarrow(name);
    // An empty name still gets a line below its label.
    if (text.empty())
        printLine();
    // "CN=a; O=b" prints "CN=a", then starts again at the space after the semicolon, skips it and
    // prints "O=b".
    for (std::size_t start = 0, end = 0; start < text.size(); start = end + 1) {
        // Without another semicolon find returns npos, which min brings down to the end of the
        // text.
        end = std::min(text.find(';', start), text.size());
        start += text[start] == ' ';
        if (start < end)
            printLine("   " + text.substr(start, end - start));
    }
}

void printDate(const char* label, const VXDate& date)
{
    const std::time_t time = date.getStdTime64();
    const char* text = std::ctime(&time);
    // ctime gives local time and ends its text with a line break, so the format has none.
    printFormat(L"%1!t!:\n   %2!t!", label, text ? text : "NULL");
}

void printValidity(const char* label, const VXCertificate& certificate, VXUINT32 selector)
{
    VXDate date;
    certificate.getDate(date, selector);
    printDate(label, date);
}

void printUpdate(const char* label, const VXDate& date)
{
    // A CRL may lack a date; an empty one is shown as unknown and not converted.
    if (date.isEmpty())
        printFormat(L"%1!t!:\n   Unknown\n", label);
    else
        printDate(label, date);
}

void printKeyDetails(const VXCertificate& certificate)
{
    // Without a key usage blob the whole section is left out, so that a missing usage does not
    // look like a usage of zero.
    if (!certificate.blob(VX_CERT_KEY_USAGE).isEmpty()) {
        const VXUINT32 usage = certificate.number(VX_CERT_KEY_USAGE);
        std::string names;
        for (const auto& [bit, name] : kKeyUsageNames) {
            // The first name follows " - ", later ones ", "; with no known bit the number stands
            // alone.
            if (usage & bit)
                names += (names.empty() ? " - " : ", ") + std::string(name);
        }
        printLine("Key Usage:\n   " + hexadecimal(usage, 4) + names);
    }
    printLine("SHA-1 Hash of Certificate:");
    printDataBlob(certificate.blob(VX_CERT_THUMBPRINT));
    printLine("Public Key Hash:");
    // When the hash cannot be had, its label stands alone.
    if (VXBuffer hash; certificate.getBlob(hash, VX_CERT_PUBLIC_KEY_HASH))
        printDataBlob(hash);
}

} // namespace

bool printCertificate(const Options& options, const VXCertificate& certificate, unsigned number)
{
    // PEM output has neither heading nor number, and needs no line break after it, as encodePem
    // ends with one.
    if (options.pem) {
        const VXBuffer pem = encodePem("CERTIFICATE", certificate.getEncoded());
        print({pem.chars(), pem.size()});
        return true;
    }

    VXString name;
    const bool hasName = certificate.getText(name, VX_CERT_DISPLAY_NAME);
    // A display name that exists but is empty skips the certificate silently. One that cannot be
    // read gets a heading with a message. Both return false.
    if (hasName && name.isEmpty())
        return false;
    printFormat(L"\n--- Certificate %1!5lu! ---\n%2!s!\n", number, hasName ? name.str() : L"Cannot list certificate!");
    if (!hasName)
        return false;

    if (options.verbose) {
        printName("Subject:", certificate.text(VX_CERT_SUBJECT | VX_CERT_OPTION_ONE_LINE));
        printName("Issuer:", certificate.text(VX_CERT_ISSUER | VX_CERT_OPTION_ONE_LINE));
    }
    VXBuffer serial = certificate.blob(VX_CERT_SERIAL);
    // The serial number is printed from the blob's last byte to its first.
    std::ranges::reverse(serial);
    printLine("SerialNumber:");
    printDataBlob(serial, kSerialGroupSize);
    printValidity("NotBefore", certificate, VX_CERT_NOT_BEFORE);
    printValidity("NotAfter", certificate, VX_CERT_NOT_AFTER);
    if (options.verbose)
        printKeyDetails(certificate);
    return true;
}

// Does not look at the PEM option: a CRL is printed as text in either case.
bool printCRL(const Options& options, const VXCRL& crl, unsigned number)
{
    VXString name;
    if (!crl.getText(name, VX_CERT_ISSUER_NAME)) {
        printFormat(L"\n--- CRL  %1!5lu! ---\nCannot list CRL!\n", number);
        return false;
    }
    printFormat(L"\n--- CRL %1!5lu! ---\n%2!s!\n", number, name);
    if (VXString issuer; options.verbose && crl.getText(issuer, VX_CERT_ISSUER) && !issuer.isEmpty())
        printName("Issuer:", issuer);
    printUpdate("LastUpdate", crl.getDate(VX_CERT_NOT_BEFORE));
    printUpdate("NextUpdate", crl.getDate(VX_CERT_NOT_AFTER));
    if (options.verbose)
        printFormat(L"Version: %1!lu!\n", crl.getVersion());

    // The count is always shown; the colon appears only when the serial numbers follow.
    printFormat(L"Revoked Serial Numbers (%1!lu!)%2!t!\n", crl.getCount(), options.verbose ? ":" : "");
    for (VXUINT32 index = 0; options.verbose && index < crl.getCount(); ++index) {
        VXBuffer serial;
        crl.getBlob(serial, VX_CERT_SERIAL, index);
        printDataBlob(serial, kSerialGroupSize);
    }
    return true;
}

// Bytes 01 02 03 in groups of two print as "0102 03" after the indent. `groupSize` must not be
// zero, as it is a divisor. Without bytes an empty line is printed.
void printDataBlob(VXBytes bytes, std::size_t groupSize)
{
    std::string text;
    for (std::size_t index = 0; index < bytes.size(); ++index) {
        if (index % kBytesPerLine == 0)
            text += index == 0 ? "   " : "\n   ";
        text += hexadecimal(bytes[index], 2);
        // The last byte closes its group even when that is not full.
        if ((index + 1) % groupSize == 0 || index + 1 == bytes.size())
            text += ' ';
    }
    printLine(text);
}

VXBuffer encodePem(std::string_view label, VXBytes der)
{
    VXBuffer encoded;
    vxBase64Encode(encoded, der.data(), static_cast<VXUINT32>(der.size()));
    const std::string_view digits = encoded.isEmpty() ? "" : encoded.chars();

    std::string text = "-----BEGIN " + std::string(label) + "-----\n";
    // Cuts the digits into lines of 76, the last one shorter: 100 digits give lines of 76 and 24.
    // Without digits the two marker lines follow each other directly.
    for (std::size_t start = 0; start < digits.size(); start += kPemLineLength)
        text.append(digits.substr(start, kPemLineLength)) += '\n';
    text += "-----END " + std::string(label) + "-----\n";
    return VXBuffer(vxBytes(text.data(), text.size()));
}

} // namespace certtool
