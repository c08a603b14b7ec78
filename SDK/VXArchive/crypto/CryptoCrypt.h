#pragma once

#include "crypto/Cipher.h"

#include <Arcavel/VXCryptoKey.h>
#include <Arcavel/VXDataTransform.h>

#include <memory>

/// Encrypts or decrypts one message with a symmetric key, from pieces of any size.
///
/// A block cipher holds back what does not fill a block, and when decrypting also the last whole block, which may be
/// the padding. So a call needs room for up to one block more than its input; it never writes beyond the room given.
class CryptoCrypt final : public VXDataTransform {
public:
    CryptoCrypt(const VXCryptoKey& key, VXBOOL encrypt);

    VXUINT32 capabilities() const override;
    VXUINT32 inputBlockSize() const override { return m_blockSize; }
    VXUINT32 outputBlockSize() const override { return m_blockSize; }
    VXUINT32 transform(const void* in, VXUINT32 inSize, void* out, VXUINT32 room, VXBOOL final) override;

private:
    VXUINT64 sizeToRelease(VXUINT32 inSize) const;
    void processBlocks(VXBytes in, VXMutableBytes out);
    VXUINT32 addPadding(LPBYTE out);
    VXUINT32 removePadding(LPBYTE out);

    const bool m_encrypt;
    const VXUINT32 m_blockSize;
    const std::unique_ptr<Cipher> m_cipher;
    VXSimpleSecureBuffer m_held;
};
