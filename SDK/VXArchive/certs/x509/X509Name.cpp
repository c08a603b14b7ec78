/*
 * Turns X.509 names into text that can be shown. Names are usually encoded from the general to the
 * specific, so both name functions walk the entries backwards. Each value is converted to UTF-8
 * and then passed through vxPrintableText.
 */
#include "certs/x509/X509Name.h"

#include "certs/x509/X509Handles.h"
#include "core/ShownText.h"
#include "crypto/BaseCert.h"

namespace {

VXString valueOf(const X509_NAME_ENTRY* entry)
{
    const OpenSSLScope scope;
    LPBYTE utf8 = nullptr;
    const int size = ASN1_STRING_to_UTF8(&utf8, X509_NAME_ENTRY_get_data(entry));
    // OpenSSL allocates the text, and the owner frees it even if the conversion below throws.
    // After a failure the size is negative and the result is an empty string.
    const AutoClose<VXBYTE, [](LPBYTE block) { OPENSSL_free(block); }> owner(utf8);
    return size > 0 ? vxPrintableText(vxBytes(utf8, size)) : VXString();
}

VXString typeOf(const X509_NAME_ENTRY* entry)
{
    const ASN1_OBJECT* type = X509_NAME_ENTRY_get_object(entry);
    const int id = OBJ_obj2nid(type);
    if (id == NID_pkcs9_emailAddress)
        return L"E";
    if (id != NID_undef)
        return VXString(OBJ_nid2sn(id));
    constexpr int kLongestOid = 128;
    char dotted[kLongestOid] = "";
    // The final 1 asks for the dotted number, for types to which OpenSSL gives no short name.
    OBJ_obj2txt(dotted, sizeof dotted, type, 1);
    return VXString(dotted);
}

} // namespace

VXString vxPrintableText(VXBytes utf8)
{
    // A zero byte would end the conversion, and hide the rest of the text; it is shown as the others are.
    std::string terminable;
    for (const VXBYTE byte : utf8)
        terminable += byte == 0 ? std::string("\\x00") : std::string(1, static_cast<char>(byte));
    return vxShownText(VXString(terminable, VX_CP_UTF8).view());
}

VXString vxFullName(const X509_NAME* name, VXCSTR separator)
{
    VXString text;
    for (int i = X509_NAME_entry_count(name) - 1; i >= 0; --i) {
        const X509_NAME_ENTRY* entry = X509_NAME_get_entry(name, i);
        // With ", " as separator, the entries C=DE, O=Example, CN=host come out as "CN=host,
        // O=Example, C=DE".
        text += typeOf(entry) + L"=" + valueOf(entry) + (i > 0 ? separator : L"");
    }
    return text;
}

VXString vxSimpleName(const X509_NAME* name)
{
    // The kind decides before the position: a common name anywhere beats a unit. Among several of
    // one kind the last encoded wins, even if its value is empty.
    for (const int wanted :
         {NID_commonName, NID_organizationalUnitName, NID_organizationName, NID_pkcs9_emailAddress}) {
        for (int i = X509_NAME_entry_count(name) - 1; i >= 0; --i) {
            const X509_NAME_ENTRY* entry = X509_NAME_get_entry(name, i);
            if (OBJ_obj2nid(X509_NAME_ENTRY_get_object(entry)) == wanted)
                return valueOf(entry);
        }
    }
    return {};
}
