#include "crypto/IdeaCipher.h"

#include <Arcavel/ByteOrder.h>
#include <Arcavel/VXCryptoKey.h>

#include <climits>

namespace {

constexpr int kWordBits = 16;

/// Multiplication modulo 2^16 + 1, in which 0 stands for 2^16.
VXUINT16 multiply(VXUINT16 a, VXUINT16 b)
{
    constexpr VXUINT64 kModulus = 0x10001;
    const auto widen = [](VXUINT16 word) { return VXUINT64{static_cast<VXUINT16>(word - 1)} + 1; };
    return static_cast<VXUINT16>(widen(a) * widen(b) % kModulus);
}

/// The modulus is prime, so the inverse is the power 2^16 - 1.
VXUINT16 reciprocal(VXUINT16 word)
{
    VXUINT16 power = word;
    for (int bit = 1; bit < kWordBits; ++bit)
        power = multiply(multiply(power, power), word);
    return power;
}

VXUINT16 wordAt(VXUINT64 words, std::size_t index)
{
    return static_cast<VXUINT16>(words >> (3 - index) * kWordBits);
}

} // namespace

IdeaCipher::IdeaCipher(const VXCryptoKey& key, VXBOOL encrypt)
    : m_encrypt(encrypt), m_feedback(key.getMode() == VX_ENCRYPT_MODE_CFB),
      m_chain(vxLoadUINT64(key.getIV().data(), VX_BIG_ENDIAN))
{
    expandKey(key.getKeyData());
    if (!m_encrypt && !m_feedback)
        invertSchedule();
}

IdeaCipher::~IdeaCipher()
{
    vxCleanseMemory(m_schedule.data(), sizeof m_schedule);
}

/// The subkeys are the eight words of the key, which is rotated left by 25 bits after each eight.
void IdeaCipher::expandKey(VXBytes key)
{
    constexpr std::size_t kKeyWords = 8;
    constexpr int kRotationBeyondWord = 25 - kWordBits;
    for (std::size_t i = 0; i < kKeyWords; ++i)
        m_schedule[i] = vxLoadUINT16(&key[i * sizeof(VXUINT16)], VX_BIG_ENDIAN);
    for (std::size_t i = kKeyWords; i < m_schedule.size(); ++i) {
        const VXUINT16* previous = &m_schedule[i - i % kKeyWords - kKeyWords];
        m_schedule[i] = static_cast<VXUINT16>(previous[(i + 1) % kKeyWords] << kRotationBeyondWord |
                                              previous[(i + 2) % kKeyWords] >> (kWordBits - kRotationBeyondWord));
    }
}

void IdeaCipher::invertSchedule()
{
    Schedule forward = m_schedule;
    for (std::size_t round = 0; round <= kRounds; ++round) {
        const VXUINT16* from = &forward[(kRounds - round) * kKeysPerRound];
        VXUINT16* to = &m_schedule[round * kKeysPerRound];
        // The middle words change places between rounds, but not before the first or after the last.
        const bool swapped = round != 0 && round != kRounds;
        to[0] = reciprocal(from[0]);
        to[1] = -from[swapped ? 2 : 1];
        to[2] = -from[swapped ? 1 : 2];
        to[3] = reciprocal(from[3]);
        if (round < kRounds) {
            to[4] = from[-2];
            to[5] = from[-1];
        }
    }
    vxCleanseMemory(forward.data(), sizeof forward);
}

VXUINT64 IdeaCipher::transformBlock(VXUINT64 block) const
{
    VXUINT16 a = wordAt(block, 0), b = wordAt(block, 1), c = wordAt(block, 2), d = wordAt(block, 3);
    const VXUINT16* key = m_schedule.data();
    for (std::size_t round = 0; round < kRounds; ++round, key += kKeysPerRound) {
        a = multiply(a, key[0]);
        b += key[1];
        c += key[2];
        d = multiply(d, key[3]);
        const VXUINT16 mixed = multiply(a ^ c, key[4]);
        const VXUINT16 left = multiply(mixed + (b ^ d), key[5]);
        const VXUINT16 right = mixed + left;
        a ^= left;
        d ^= right;
        b = std::exchange(c, b ^ right) ^ left;
    }
    VXUINT64 result = 0;
    for (const VXUINT16 word : {multiply(a, key[0]), VXUINT16(c + key[1]), VXUINT16(b + key[2]), multiply(d, key[3])})
        result = result << kWordBits | word;
    return result;
}

void IdeaCipher::process(VXBytes in, LPBYTE out)
{
    if (m_feedback)
        processCFB(in, out);
    else
        processCBC(in, out);
}

void IdeaCipher::processCBC(VXBytes in, LPBYTE out)
{
    for (; !in.empty(); in = in.subspan(kBlockSize)) {
        const VXUINT64 input = vxLoadUINT64(in.data(), VX_BIG_ENDIAN);
        const VXUINT64 output = m_encrypt ? transformBlock(input ^ m_chain) : transformBlock(input) ^ m_chain;
        m_chain = m_encrypt ? output : input;
        out = vxSaveUINT64(out, output, VX_BIG_ENDIAN);
    }
}

void IdeaCipher::processCFB(VXBytes in, LPBYTE out)
{
    for (const VXBYTE input : in) {
        if (m_keyStreamLeft == 0) {
            m_chain = transformBlock(m_chain);
            m_keyStreamLeft = kBlockSize;
        }
        const auto output = static_cast<VXBYTE>(input ^ m_chain >> (kBlockSize - 1) * CHAR_BIT);
        m_chain = m_chain << CHAR_BIT | (m_encrypt ? output : input);
        --m_keyStreamLeft;
        *out++ = output;
    }
}
