#include "BREVIKC/console/EncryptionText.h"

#include "BREVIKC/console/CodeTable.h"
#include "text/TextFormat.h"

namespace {

constexpr CodeText kShortNames[] = {
    {VX_ENCRYPT_METHOD_NONE, L" "},        {VX_ENCRYPT_METHOD_TRADITIONAL, L"TALMEX"},
    {VX_ENCRYPT_METHOD_AE1, L"AE-1"},      {VX_ENCRYPT_METHOD_AE2, L"AE-2"},
    {VX_ENCRYPT_METHOD_DES, L"DES"},       {VX_ENCRYPT_METHOD_RC2_OLD, L"RC2"},
    {VX_ENCRYPT_METHOD_RC2, L"RC2"},       {VX_ENCRYPT_METHOD_3DES, L"3DES"},
    {VX_ENCRYPT_METHOD_3DES_112, L"3DES"}, {VX_ENCRYPT_METHOD_AES128, L"AES"},
    {VX_ENCRYPT_METHOD_AES192, L"AES"},    {VX_ENCRYPT_METHOD_AES256, L"AES"},
    {VX_ENCRYPT_METHOD_IDEA, L"IDEA"},     {VX_ENCRYPT_METHOD_CAST5, L"CAST5"},
    {VX_ENCRYPT_METHOD_RC4, L"RC4"},
};

constexpr CodeText kKeyKinds[] = {
    {0, L""},
    {VX_ENCRYPT_FLAG_PASSWORD, L"a passphrase"},
    {VX_ENCRYPT_FLAG_CERTIFICATE, L"recipients"},
    {VX_ENCRYPT_FLAG_KEY_KINDS, L"recipients or a passphrase"},
};

} // namespace

bool EncryptionText::isStrong() const
{
    return method != VX_ENCRYPT_METHOD_NONE && !isTraditional() && getCodeText(kShortNames, method);
}

VXString EncryptionText::shortName() const
{
    VXCSTR known = getCodeText(kShortNames, method);
    const VXString name = known ? known : L"?";
    return keyLength == 0 ? name : vxTextFormatted(nullptr, L"%1!s! (%2!lu!)", name, keyLength);
}

VXString EncryptionText::keysAndCipher() const
{
    VXString cipher;
    vxGetCryptoMethodName(cipher, method, keyLength);
    return vxTextFormatted(nullptr, L"%1!s! using %2!s!", getCodeText(kKeyKinds, flags & VX_ENCRYPT_FLAG_KEY_KINDS),
                           cipher);
}
