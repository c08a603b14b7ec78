/*
 * Enciphers or deciphers an entry's data by combining it with enciphered counter blocks, and
 * computes an HMAC of the cipher text on the way. When writing, the header goes out first, the
 * base class passes the data through `encrypt`, and `close` adds the code. When reading, ten bytes
 * are always held back, because they may be the code; `getStatus` compares them at the end. The
 * key stream and the HMAC both advance with the data, so each byte must pass once and in order.
 */
#include "zip/security/WinZipAesStream.h"

#include "crypto/OpenSSL.h"
#include "zip/records/ZipRecordIO.h"
#include "zip/security/AesCounterKernel.h"
#include "zip/security/WinZipAesKeys.h"

#include <Arcavel/ByteOrder.h>
#include <Arcavel/VXCryptoProvider.h>

#include <algorithm>
#include <array>

/// OpenSSL's counter mode counts big-endian, so the counter blocks are made here and enciphered in batches; where the
/// processor allows, the kernel does all of that in one pass, and the batch only serves a last partial block.
class WinZipAesStream::KeyStream {
public:
    // Uses either the kernel or an OpenSSL context, never both. The context is plain ECB, because
    // `refill` supplies the counter blocks, and it only enciphers, since counter mode does the
    // same in both directions.
    explicit KeyStream(VXBytes key)
    {
        if (AesCounterKernel::isSupported()) {
            m_kernel = std::make_unique<AesCounterKernel>(key);
            return;
        }
        vxInitOpenSSL();
        const EVP_CIPHER* cipher =
            key.size() == 16 ? EVP_aes_128_ecb() : (key.size() == 24 ? EVP_aes_192_ecb() : EVP_aes_256_ecb());
        m_cipher = vxOwn<EVP_CIPHER_CTX_Auto>(EVP_CIPHER_CTX_new());
        VX_CHECK_OPENSSL(EVP_EncryptInit_ex(m_cipher.get(), cipher, nullptr, key.data(), nullptr), VX_E_CRYPTO_INIT);
    }

    // The batch is key stream, which turns cipher text back into plain text; the counter blocks
    // hold nothing but numbers.
    ~KeyStream() { vxCleanseMemory(m_batch.data(), m_batch.size()); }

    /// `out` may be `in`.
    void apply(VXBytes in, LPBYTE out)
    {
        while (!in.empty()) {
            // Left-over key stream has to be used up before the kernel may go on, or the data
            // would get out of step. With the kernel, 40 bytes on a new stream take blocks 1 and 2
            // here; `refill` makes block 3, of which 8 bytes are used and 8 wait for the next
            // call.
            if (m_unused.empty() && m_kernel && in.size() >= kBlockSize) {
                const std::size_t blocks = in.size() / kBlockSize;
                // `m_counter` is the number of the last block made, so the first block of the data
                // is number 1, as the format wants.
                m_kernel->apply(in.data(), out, blocks, m_counter + 1);
                m_counter += blocks;
                in = in.subspan(blocks * kBlockSize);
                out += blocks * kBlockSize;
                continue;
            }
            if (m_unused.empty())
                refill();
            const std::size_t count = std::min(in.size(), m_unused.size());
            combine(in.data(), m_unused.data(), out, count);
            in = in.subspan(count);
            m_unused = m_unused.subspan(count);
            out += count;
        }
    }

private:
    static constexpr std::size_t kBlockSize = 16;
    using Block [[gnu::vector_size(kBlockSize), gnu::aligned(1), gnu::may_alias]] = VXBYTE;

    // Works in place too, since each block is read before it is written. 40 bytes take two steps
    // of 16 and eight single ones.
    static void combine(LPCBYTE data, LPCBYTE key, LPBYTE out, std::size_t count)
    {
        std::size_t at = 0;
        for (; at + kBlockSize <= count; at += kBlockSize)
            *reinterpret_cast<Block*>(out + at) =
                *reinterpret_cast<const Block*>(data + at) ^ *reinterpret_cast<const Block*>(key + at);
        for (; at < count; ++at)
            out[at] = data[at] ^ key[at];
    }

    // Call it only when `m_unused` is empty, as it replaces what is there.
    void refill()
    {
        if (m_kernel) {
            static constexpr std::array<VXBYTE, kBlockSize> kZeros{};
            // Enciphering zeros yields the bare key stream of one block.
            m_kernel->apply(kZeros.data(), m_batch.data(), 1, ++m_counter);
            m_unused = VXBytes(m_batch).first(kBlockSize);
            return;
        }
        // The upper half of every counter block stays zero, so only the lower half is written for each block. A
        // local count, because the stores into the blocks could otherwise change the member, as far as the
        // compiler knows, which costs a store and a load for each block.
        VXUINT64 counter = m_counter;
        for (LPBYTE block = m_counters.data(); block != m_counters.data() + m_counters.size(); block += kBlockSize)
            vxSaveUINT64(block, ++counter, VX_LITTLE_ENDIAN);
        m_counter = counter;
        int size = 0;
        // Whole blocks come out at once, so no final call is needed. The first batch covers the
        // counters 1 to 256.
        VX_CHECK_OPENSSL(EVP_EncryptUpdate(m_cipher.get(), m_batch.data(), &size, m_counters.data(), kBatchSize),
                         VX_E_CRYPTO_ERROR);
        m_unused = m_batch;
    }

    static constexpr std::size_t kBatchSize = 256 * kBlockSize;

    std::unique_ptr<AesCounterKernel> m_kernel;
    EVP_CIPHER_CTX_Auto m_cipher;
    VXUINT64 m_counter = 0;
    std::array<VXBYTE, kBatchSize> m_counters{};
    std::array<VXBYTE, kBatchSize> m_batch;
    VXBytes m_unused;
};

VXStreamPtr WinZipAesStream::createEncrypt(VXStream* target, const WinZipAesKeys& keys)
{
    vxWriteFully(target, keys.header);
    return vxMake<WinZipAesStream>(target, keys, true);
}

VXStreamPtr WinZipAesStream::createDecrypt(VXStream* source, const WinZipAesKeys& keys)
{
    const auto stream = vxMake<WinZipAesStream>(source, keys, false);
    // `readDecrypted` relies on these ten bytes being at the front of `m_input` from the start.
    VX_RAISE_IF(!vxZipReadInto(stream->m_input, source, kCodeSize), VX_E_ZIP_AE_HMAC);
    return stream;
}

WinZipAesStream::WinZipAesStream(VXStream* inner, const WinZipAesKeys& keys, bool encrypting)
    : VXInterface(inner), m_keyStream(std::make_unique<KeyStream>(keys.cipherKey->getKeyData())),
      m_mac(vxGetDefaultProvider()->createHMAC(VX_HASH_ALG_SHA1, keys.macKey->getKeyData())), m_encrypting(encrypting)
{}

// Defined here because `KeyStream` is incomplete in the header.
WinZipAesStream::~WinZipAesStream() = default;

void WinZipAesStream::encrypt(VXBytes plain, LPBYTE cipher)
{
    m_keyStream->apply(plain, cipher);
    // Must follow the encryption, since the HMAC is over the cipher text.
    m_mac->calculate(cipher, plain.size());
}

VXUINT32 WinZipAesStream::readDecrypted(VXMutableBytes plain)
{
    m_input.resize(kCodeSize + std::min(plain.size(), kStep));
    const VXUINT32 count = inner().read(m_input.data() + kCodeSize, m_input.size() - kCodeSize);
    if (count == 0)
        return 0;
    // The held-back bytes and the new ones make `count` + 10, of which the first `count` are now
    // known to be data. If 4 bytes arrive, bytes 0 to 3 are deciphered and bytes 4 to 13 move to
    // the front; the ranges overlap, hence `memmove`.
    m_mac->calculate(m_input.data(), count);
    m_keyStream->apply(m_input.bytes().first(count), plain.data());
    std::memmove(m_input.data(), m_input.data() + count, kCodeSize);
    return count;
}

VXBuffer WinZipAesStream::authenticationCode()
{
    VXBuffer code;
    m_mac->getHashValue(code);
    // The format keeps only the first ten of the 20 bytes of SHA-1.
    code.resize(kCodeSize);
    return code;
}

void WinZipAesStream::close()
{
    // Taken out of the member first, so that a second call does not append the code again.
    const VXStreamPtr below = std::move(m_pStream);
    if (below && m_encrypting)
        vxWriteFully(below, authenticationCode());
}

VXUINT32 WinZipAesStream::getStatus()
{
    // Runs the rest through `readDecrypted`, so that the HMAC covers all data and `m_input` begins
    // with the stored code. Only for a stream from `createDecrypt`, and before `close`, which lets
    // go of the source.
    copyTo(nullptr);
    return CRYPTO_memcmp(authenticationCode().data(), m_input.data(), kCodeSize) == 0 ? VX_S_OK : VX_E_ZIP_AE_HMAC;
}
