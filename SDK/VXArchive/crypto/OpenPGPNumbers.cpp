#include "crypto/OpenPGPNumbers.h"

#include <Arcavel/VXCryptoAlg.h>

#include <algorithm>
#include <climits>

namespace {

struct OpenPGPCipher {
    VXBYTE number;
    VXUINT32 alg;
    VXUINT32 keySize;
};

constexpr OpenPGPCipher kCiphers[] = {
    {1, VX_ENCRYPT_METHOD_IDEA, 16},   {2, VX_ENCRYPT_METHOD_3DES, 24},   {3, VX_ENCRYPT_METHOD_CAST5, 16},
    {7, VX_ENCRYPT_METHOD_AES128, 16}, {8, VX_ENCRYPT_METHOD_AES192, 24}, {9, VX_ENCRYPT_METHOD_AES256, 32},
};

template <class Field>
const OpenPGPCipher& findCipher(Field OpenPGPCipher::*field, Field value)
{
    const auto* cipher = std::ranges::find(kCiphers, value, field);
    VX_RAISE_IF(cipher == std::end(kCiphers), VX_E_CRYPTO_NO_ALGORITHM);
    return *cipher;
}

} // namespace

VXUINT32 vxCalcMPI(VXBytes number)
{
    number = vxTrimLeadingZeros(number);
    return number.empty() ? 0 : static_cast<VXUINT32>((number.size() - 1) * CHAR_BIT + std::bit_width(number[0]));
}

VXBytes vxTrimLeadingZeros(VXBytes number)
{
    return {std::ranges::find_if(number, [](VXBYTE byte) { return byte != 0; }), number.end()};
}

VXBuffer vxPadNumber(VXBytes number, std::size_t size)
{
    VX_RAISE_IF(number.size() > size, VX_E_INVALID_PARAMETER);
    VXBuffer padded;
    ByteWriter(padded).zeros(static_cast<VXUINT32>(size - number.size())).bytes(number);
    return padded;
}

VXBytes vxReadMPI(ByteReader& reader)
{
    return reader.bytes((reader.u16be() + CHAR_BIT - 1) / CHAR_BIT);
}

void vxWriteMPI(ByteWriter& writer, VXBytes number)
{
    const VXUINT32 bits = vxCalcMPI(number);
    VX_RAISE_IF(bits > VXUINT16_MAX, VX_E_INVALID_PARAMETER);
    writer.u16be(static_cast<VXUINT16>(bits)).bytes(vxTrimLeadingZeros(number));
}

VXUINT32 vxPGPCrypt2CALG(VXBYTE cipher)
{
    return findCipher(&OpenPGPCipher::number, cipher).alg;
}

VXBYTE vxCALG2PGPCrypt(VXUINT32 alg)
{
    return findCipher(&OpenPGPCipher::alg, alg).number;
}

VXUINT32 vxGetKeyLen(VXUINT32 alg)
{
    return findCipher(&OpenPGPCipher::alg, alg).keySize;
}
