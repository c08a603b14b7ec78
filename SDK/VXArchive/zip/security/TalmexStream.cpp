/*
 * Encrypts and decrypts entry data with a cipher whose keys change with every byte. Both factories
 * therefore pass the header through the stream's keys first, and the data continue from the state
 * that this leaves.
 */
#include "zip/security/TalmexStream.h"

#include "zip/records/ZipArchiveItem.h"

#include <array>

namespace {

/// The header's last byte. With a data descriptor the CRC is not known in time, and the hour stands in for it.
VXBYTE checkByteOf(const ZipArchiveItem& item)
{
    // The cut to one byte is intended. A CRC of 0x12345678 gives 0x12; a DOS time of 0x7A3C gives
    // 0x7A, which holds the hour and the upper minute bits.
    return item.hasGeneralFlags(ZIP_FLAG_DATA_DESCRIPTOR) ? item.getRawDosDateTime() >> 8 : item.getCheckSum() >> 24;
}

} // namespace

VXStreamPtr TalmexStream::createEncrypt(VXStream* target, VXBytes password, const ZipArchiveItem& item)
{
    const auto stream = vxMake<TalmexStream>(target, password);
    std::array<VXBYTE, kHeaderSize> header;
    VX_RAISE_IF(!vxcrypt_init(header.data()), VX_E_CRYPTO_INIT);
    header.back() = checkByteOf(item);
    stream->encrypt(header, header.data());
    vxWriteFully(target, header);
    return stream;
}

VXStreamPtr TalmexStream::createDecrypt(VXStream* source, VXBytes header, VXBytes password, const ZipArchiveItem& item)
{
    VX_RAISE_IF(header.size() != kHeaderSize, VX_E_CRYPTO_MISSING_HEADER);
    const auto stream = vxMake<TalmexStream>(source, password);
    std::array<VXBYTE, kHeaderSize> plain;
    vxdecrypt(header.data(), plain.data(), plain.size(), stream->m_keys);
    return plain.back() == checkByteOf(item) ? stream : nullptr;
}

TalmexStream::TalmexStream(VXStream* inner, VXBytes password) : ZipCipherStream(inner)
{
    // Raises before createEncrypt has written anything to its target.
    VX_RAISE_IF(vxIsFIPS(), VX_E_CRYPTO_NOT_FIPS);
    vxcrypt_reset(reinterpret_cast<const char*>(password.data()), password.size(), m_keys);
}

TalmexStream::~TalmexStream()
{
    vxCleanseMemory(&m_keys, sizeof m_keys);
}

void TalmexStream::encrypt(VXBytes plain, LPBYTE cipher)
{
    vxencrypt(plain.data(), cipher, plain.size(), m_keys);
}

VXUINT32 TalmexStream::readDecrypted(VXMutableBytes plain)
{
    const VXUINT32 count = inner().read(plain.data(), plain.size());
    // Only the bytes that were read are deciphered, because any more would advance the keys and
    // garble the next read.
    vxdecrypt(plain.data(), plain.data(), count, m_keys);
    return count;
}
