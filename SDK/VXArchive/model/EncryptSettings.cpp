#include "model/EncryptSettings.h"

#include <Arcavel/ByteReader.h>
#include <Arcavel/ByteWriter.h>

#include <algorithm>
#include <array>

namespace {

using KeyLengths = std::array<VXUINT16, 3>;

struct KeyRule {
    VX_ENCRYPT_METHOD method;
    VXUINT16 fixedLength;
    const KeyLengths* choices = nullptr;
};

constexpr KeyLengths kAesLengths = {128, 192, 256};
constexpr KeyLengths kRcLengths = {40, 64, 128};

constexpr KeyRule kKeyRules[] = {
    {VX_ENCRYPT_METHOD_NONE, 0},
    {VX_ENCRYPT_METHOD_TRADITIONAL, 96},
    {VX_ENCRYPT_METHOD_AE1, 0, &kAesLengths},
    {VX_ENCRYPT_METHOD_AE2, 0, &kAesLengths},
    {VX_ENCRYPT_METHOD_DES, 56},
    {VX_ENCRYPT_METHOD_3DES, 168},
    {VX_ENCRYPT_METHOD_3DES_112, 112},
    {VX_ENCRYPT_METHOD_AES128, 128},
    {VX_ENCRYPT_METHOD_AES192, 192},
    {VX_ENCRYPT_METHOD_AES256, 256},
    {VX_ENCRYPT_METHOD_RC2, 0, &kRcLengths},
    {VX_ENCRYPT_METHOD_RC4, 0, &kRcLengths},
    {VX_ENCRYPT_METHOD_IDEA, 128},
    {VX_ENCRYPT_METHOD_CAST5, 128},
};

} // namespace

EncryptSettings EncryptSettings::checked(VX_ENCRYPT_METHOD method, VXUINT32 keyLength, VXUINT32 flags)
{
    const KeyRule* rule = std::ranges::find(kKeyRules, method, &KeyRule::method);
    VX_RAISE_IF(rule == std::end(kKeyRules), VX_E_INVALID_PARAMETER, "unknown encryption method");
    if (!rule->choices)
        keyLength = rule->fixedLength;
    else if (keyLength != 0 && std::ranges::count(*rule->choices, keyLength) == 0)
        vxRaise(VX_E_INVALID_PARAMETER, "unsuitable key length");
    return {method, static_cast<VXUINT16>(keyLength), static_cast<VXUINT16>(flags)};
}

EncryptSettings EncryptSettings::read(ByteReader& reader)
{
    return {static_cast<VX_ENCRYPT_METHOD>(reader.u16le()), reader.u16le(), reader.u16le()};
}

void EncryptSettings::write(ByteWriter& writer) const
{
    writer.u16le(static_cast<VXUINT16>(method)).u16le(keyLength).u16le(flags);
}

VX_ENCRYPT_METHOD EncryptSettings::report(VXUINT32* keyLengthOut, VXUINT32* flagsOut) const
{
    if (keyLengthOut)
        *keyLengthOut = keyLength;
    if (flagsOut)
        *flagsOut = flags;
    return method;
}
