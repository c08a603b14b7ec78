/*
 * Combines data with an AES-256 counter-mode key stream that follows the position of the stream
 * below. Before each read or write keyStreamHere compares the two positions and restarts the key
 * stream only if they differ, so sequential use needs no restart. Enciphering and deciphering are
 * the same operation, and apply serves both.
 */
#include "crypto/SealedStream.h"

#include "crypto/OpenSSL.h"

#include <openssl/rand.h>

#include <algorithm>
#include <array>

class SealedStream::KeyStream {
public:
    KeyStream()
    {
        vxInitOpenSSL();
        std::array<VXBYTE, 32> key;
        VX_CHECK_OPENSSL(RAND_priv_bytes(key.data(), static_cast<int>(key.size())), VX_E_CRYPTO_ERROR);
        m_cipher = vxOwn<EVP_CIPHER_CTX_Auto>(EVP_CIPHER_CTX_new());
        const bool ready = EVP_EncryptInit_ex(m_cipher.get(), EVP_aes_256_ctr(), nullptr, key.data(), nullptr) > 0;
        // Wiped before the result is checked, so that the key goes on failure too; the context has
        // its own copy.
        vxCleanseMemory(key.data(), key.size());
        VX_RAISE_IF(!ready, VX_E_CRYPTO_INIT);
        moveTo(0);
    }

    VXUINT64 position() const { return m_position; }

    /// Starts the key stream anew at that position: the counter is its block, and the bytes before it in the block
    /// are passed over.
    void moveTo(VXUINT64 position)
    {
        std::array<VXBYTE, kBlockSize> counter{};
        // Writes the block number big-endian into the last eight bytes. Position 40 lies in block
        // 2, so the last byte is 2, m_position becomes 32, and passing over 8 bytes brings it to
        // 40.
        for (std::size_t index = 0; index < sizeof position; ++index)
            counter[kBlockSize - 1 - index] = static_cast<VXBYTE>((position / kBlockSize) >> (8 * index));
        // The null cipher and key keep those already set; only the counter is replaced.
        VX_CHECK_OPENSSL(EVP_EncryptInit_ex(m_cipher.get(), nullptr, nullptr, nullptr, counter.data()),
                         VX_E_CRYPTO_INIT);
        m_position = position - position % kBlockSize;
        std::array<VXBYTE, kBlockSize> passed{};
        apply(std::span(passed).first(position % kBlockSize), passed.data());
    }

    /// `out` may be `in`.
    void apply(VXBytes in, LPBYTE out)
    {
        int size = 0;
        VX_CHECK_OPENSSL(EVP_EncryptUpdate(m_cipher.get(), out, &size, in.data(), static_cast<int>(in.size())),
                         VX_E_CRYPTO_ERROR);
        m_position += in.size();
    }

private:
    static constexpr std::size_t kBlockSize = 16;

    EVP_CIPHER_CTX_Auto m_cipher;
    VXUINT64 m_position = 0;
};

namespace {

constexpr std::size_t kStep = 64 * 1024;

} // namespace

VXStreamPtr SealedStream::create(VXStream* inner, VXUINT64 origin)
{
    VX_RAISE_IF(!inner, VX_E_INVALID_PARAMETER, "pStream == __null");
    return vxMake<SealedStream>(inner, origin);
}

SealedStream::SealedStream(VXStream* inner, VXUINT64 origin)
    : FilteredStream(inner), m_origin(origin), m_keyStream(std::make_unique<KeyStream>())
{}

SealedStream::~SealedStream() = default;

SealedStream::KeyStream& SealedStream::keyStreamHere()
{
    // Must be asked before the transfer moves the stream below.
    const VXUINT64 position = inner().tell();
    VX_RAISE_IF(position < m_origin, VX_E_STREAM_CANNOT_SEEK, "pos < origin");
    if (position - m_origin != m_keyStream->position())
        m_keyStream->moveTo(position - m_origin);
    return *m_keyStream;
}

VXUINT32 SealedStream::read(void* buffer, VXUINT32 size)
{
    KeyStream& keyStream = keyStreamHere();
    const VXUINT32 count = inner().read(buffer, size);
    // After a short read only the bytes received advance the key stream, which keeps it in step.
    keyStream.apply(vxBytes(buffer, count), static_cast<LPBYTE>(buffer));
    return count;
}

VXUINT32 SealedStream::write(const void* buffer, VXUINT32 size)
{
    KeyStream& keyStream = keyStreamHere();
    // The caller's buffer is const, so pieces are enciphered into m_sealed: 150000 bytes go down
    // as 65536, 65536 and 18928. Should a write fail, the key stream is ahead, and the next call
    // realigns it.
    for (VXBytes plain = vxBytes(buffer, size); !plain.empty(); plain = plain.subspan(m_sealed.size())) {
        m_sealed.resize(std::min(plain.size(), kStep));
        keyStream.apply(plain.first(m_sealed.size()), m_sealed.data());
        vxWriteFully(&inner(), m_sealed);
    }
    return size;
}
