#pragma once

#include "codecs/ZipCipher.h"
#include "zip/security/ZipCipherStream.h"

class ZipArchiveItem;

/// The traditional ZIP cipher. Its header lets one wrong password in 256 through; only the CRC catches those.
/// FIPS mode refuses it with `VX_E_CRYPTO_NOT_FIPS`.
class TalmexStream final : public ZipCipherStream {
public:
    static constexpr VXUINT32 kHeaderSize = VX_CRYPT_HEADER_SIZE;

    /// Writes the header to `target`.
    static VXStreamPtr createEncrypt(VXStream* target, VXBytes password, const ZipArchiveItem& item);
    /// `source` stands behind `header`. Empty when the password is wrong.
    static VXStreamPtr createDecrypt(VXStream* source, VXBytes header, VXBytes password, const ZipArchiveItem& item);

    TalmexStream(VXStream* inner, VXBytes password);
    ~TalmexStream() override;

private:
    void encrypt(VXBytes plain, LPBYTE cipher) override;
    VXUINT32 readDecrypted(VXMutableBytes plain) override;

    VXCryptKeys m_keys;
};
