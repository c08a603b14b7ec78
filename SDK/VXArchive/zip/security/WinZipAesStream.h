#pragma once

#include "zip/security/ZipCipherStream.h"

#include <Arcavel/VXHash.h>

#include <memory>

struct WinZipAesKeys;

/// WinZip AES: counter mode with a little-endian counter, and an HMAC-SHA-1 of the cipher text behind the data.
class WinZipAesStream final : public VXInterface<WinZipAesStream, VX_IID_WINZIP_AES_STREAM, ZipCipherStream> {
public:
    static constexpr VXUINT32 kCodeSize = 10;

    /// Writes the header to `target`; `close` appends the authentication code.
    static VXStreamPtr createEncrypt(VXStream* target, const WinZipAesKeys& keys);
    /// `source` stands behind the header, and ends with the authentication code.
    static VXStreamPtr createDecrypt(VXStream* source, const WinZipAesKeys& keys);

    WinZipAesStream(VXStream* inner, const WinZipAesKeys& keys, bool encrypting);
    ~WinZipAesStream() override;

    void close() override;
    /// Reads what is left, and returns `VX_S_OK` when the authentication code matches, else `VX_E_ZIP_AE_HMAC`.
    VXUINT32 getStatus();

private:
    class KeyStream;

    void encrypt(VXBytes plain, LPBYTE cipher) override;
    VXUINT32 readDecrypted(VXMutableBytes plain) override;
    VXBuffer authenticationCode();

    const std::unique_ptr<KeyStream> m_keyStream;
    const VXHashPtr m_mac;
    const bool m_encrypting;
    VXBuffer m_input; ///< Begins with the last bytes read, which are the code if no more follow.
};
