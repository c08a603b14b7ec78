/*
 * Turns a message that arrives in pieces into cipher blocks. `transform` works out how many bytes
 * it can release, checks the room for them, and has `processBlocks` join the bytes held from
 * earlier calls with the new input. What is left over waits in `m_held`, which the final call of a
 * block cipher fills with padding or strips of it.
 */
#include "crypto/CryptoCrypt.h"

#include "crypto/IdeaCipher.h"
#include "crypto/OpenSSLCipher.h"

#include <algorithm>
#include <functional>

namespace {

std::unique_ptr<Cipher> createCipher(const VXCryptoKey& key, VXBOOL encrypt)
{
    const VXCryptoAlgPtr alg = key.getAlgorithm();
    const AlgorithmRow& row = vxRequireAlgorithm(alg->id(), alg->length());
    if (row.source == AlgorithmSource::Builtin)
        return std::make_unique<IdeaCipher>(key, encrypt);
    return std::make_unique<OpenSSLCipher>(row, key, encrypt);
}

bool overlap(VXBytes first, VXBytes second)
{
    // `std::less` orders pointers into unrelated buffers too, which a bare `<` does not promise.
    // Ranges that merely touch do not overlap.
    const std::less<> before;
    return before(first.data(), second.data() + second.size()) && before(second.data(), first.data() + first.size());
}

} // namespace

CryptoCrypt::CryptoCrypt(const VXCryptoKey& key, VXBOOL encrypt)
    : m_encrypt(encrypt), m_blockSize(key.getBlockSize()), m_cipher(createCipher(key, encrypt))
{}

VXUINT32 CryptoCrypt::capabilities() const
{
    return VX_TRANSFORM_MANY_BLOCKS | (!m_encrypt && m_blockSize > 1 ? VX_TRANSFORM_HOLDS_LAST_BLOCK : 0);
}

VXUINT32 CryptoCrypt::transform(const void* in, VXUINT32 inSize, void* out, VXUINT32 room, VXBOOL final)
{
    VX_RAISE_IF((!in && inSize > 0) || !out, VX_E_INVALID_PARAMETER);
    const auto output = static_cast<LPBYTE>(out);
    const VXUINT64 released = sizeToRelease(inSize);
    VX_RAISE_IF(room < inSize || room < released, VX_E_INVALID_PARAMETER);
    const bool padded = final && m_blockSize > 1;
    VX_RAISE_IF(padded && room < released + m_blockSize, VX_E_CRYPTO_ERROR, "blockSize != 1");

    processBlocks(vxBytes(in, inSize), {output, released});
    auto written = static_cast<VXUINT32>(released);
    if (padded)
        written += m_encrypt ? addPadding(output + written) : removePadding(output + written);
    return written;
}

VXUINT64 CryptoCrypt::sizeToRelease(VXUINT32 inSize) const
{
    const VXUINT64 available = VXUINT64{m_held.size()} + inSize;
    const bool mayEndInPadding = !m_encrypt && m_blockSize > 1 && available > 0;
    // With 16-byte blocks, nothing held and 32 bytes of input, encrypting releases 32 bytes;
    // decrypting releases 31 / 16 * 16 = 16 and holds the last block.
    return (available - (mayEndInPadding ? 1 : 0)) / m_blockSize * m_blockSize;
}

void CryptoCrypt::processBlocks(VXBytes in, VXMutableBytes out)
{
    VXSimpleSecureBuffer copy;
    if (!m_held.isEmpty() && !out.empty()) {
        // The held bytes put the output ahead of the input, which it would overwrite in a shared buffer.
        if (overlap(in, out)) {
            copy.appendData(in);
            in = copy;
        }
        // Output is due, so the input has at least this many bytes. It is 0 when decryption held a
        // whole block.
        const std::size_t missing = m_blockSize - m_held.size();
        m_held.appendData(in.first(missing));
        m_cipher->process(m_held, out.data());
        m_held.release();
        in = in.subspan(missing);
        out = out.subspan(m_blockSize);
    }
    m_held.appendData(in.subspan(out.size()));
    m_cipher->process(in.first(out.size()), out.data());
}

VXUINT32 CryptoCrypt::addPadding(LPBYTE out)
{
    // With 16-byte blocks, 13 held bytes get three bytes of value 3; with nothing held, a whole
    // block of 16s follows.
    const auto padding = static_cast<VXBYTE>(m_blockSize - m_held.size());
    m_held.resize(m_blockSize);
    std::fill(m_held.end() - padding, m_held.end(), padding);
    m_cipher->process(m_held, out);
    m_held.release();
    return m_blockSize;
}

VXUINT32 CryptoCrypt::removePadding(LPBYTE out)
{
    VXBuffer last = std::move(m_held);
    if (last.size() != m_blockSize)
        return 0;
    // Decrypts inside the held copy, so that padding bytes never reach `out`.
    m_cipher->process(last, last.data());
    const VXBYTE padding = last[m_blockSize - 1];
    if (padding == 0 || padding > m_blockSize || std::count(last.end() - padding, last.end(), padding) != padding)
        return 0;
    std::copy(last.begin(), last.end() - padding, out);
    return m_blockSize - padding;
}
