#include "zip/security/AesCounterKernel.h"

#include <Arcavel/VXBuffer.h>

#include <cstring>

#ifdef __x86_64__
#include <cpuid.h>
#include <immintrin.h>
#endif

namespace {

#ifdef __x86_64__

/// Asked of the processor itself, because not every compiler names this feature for __builtin_cpu_supports. Whether
/// the system saves registers of 256 bits is what the test for AVX2 tells.
bool hasWideAesInstructions()
{
    constexpr unsigned kFeatureLeaf = 7;
    constexpr unsigned kWideAesBit = 1U << 9;
    unsigned eax = 0;
    unsigned ebx = 0;
    unsigned ecx = 0;
    unsigned edx = 0;
    return __get_cpuid_count(kFeatureLeaf, 0, &eax, &ebx, &ecx, &edx) != 0 && (ecx & kWideAesBit) != 0;
}

/// The byte substitution of each byte of a word. The instruction substitutes the second word of its operand (among
/// others) and returns it as the first.
[[gnu::target("aes")]] std::uint32_t substituteWord(std::uint32_t word)
{
    const __m128i operand = _mm_set_epi32(0, 0, static_cast<int>(word), 0);
    return static_cast<std::uint32_t>(_mm_cvtsi128_si32(_mm_aeskeygenassist_si128(operand, 0)));
}

/// The round constant after `constant`: doubled in the field of the cipher.
constexpr std::uint32_t nextRoundConstant(std::uint32_t constant)
{
    constexpr std::uint32_t kReduction = 0x1B;
    return ((constant << 1) ^ ((constant >> 7) * kReduction)) & 0xFF;
}

// Sixteen blocks go through the rounds together: the processor starts two rounds of two blocks in each cycle and a
// round takes four cycles, so fewer would leave it waiting.
constexpr unsigned kLanes = 8;
constexpr std::size_t kLaneBlocks = 2;

[[gnu::target("avx2,vaes")]] __m256i encipherPair(__m256i pair, const __m256i* keys, unsigned rounds)
{
    pair = _mm256_xor_si256(pair, keys[0]);
    for (unsigned round = 1; round < rounds; ++round)
        pair = _mm256_aesenc_epi128(pair, keys[round]);
    return _mm256_aesenclast_epi128(pair, keys[rounds]);
}

[[gnu::target("avx2,vaes")]] void applyInLanes(const std::uint8_t* roundKeys, unsigned rounds, const std::uint8_t* in,
                                               std::uint8_t* out, std::size_t blocks, std::uint64_t count)
{
    __m256i keys[15];
    for (unsigned round = 0; round <= rounds; ++round)
        keys[round] = _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(roundKeys) + round));

    // Two counter blocks in a lane: the count and zero, twice. Only the count is ever added to.
    const std::uint64_t secondCount = count + 1;
    __m256i counters = _mm256_set_epi64x(0, static_cast<long long>(secondCount), 0, static_cast<long long>(count));
    const __m256i pairStep = _mm256_set_epi64x(0, kLaneBlocks, 0, kLaneBlocks);

    for (; blocks >= kLanes * kLaneBlocks; blocks -= kLanes * kLaneBlocks) {
        // Unrolled, so that the lanes stay in registers.
        __m256i lanes[kLanes];
#pragma GCC unroll 8
        for (unsigned lane = 0; lane < kLanes; ++lane) {
            lanes[lane] = _mm256_xor_si256(counters, keys[0]);
            counters = _mm256_add_epi64(counters, pairStep);
        }
        for (unsigned round = 1; round < rounds; ++round) {
#pragma GCC unroll 8
            for (__m256i& lane : lanes)
                lane = _mm256_aesenc_epi128(lane, keys[round]);
        }
#pragma GCC unroll 8
        for (unsigned lane = 0; lane < kLanes; ++lane) {
            const __m256i stream = _mm256_aesenclast_epi128(lanes[lane], keys[rounds]);
            const __m256i data = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in) + lane);
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(out) + lane, _mm256_xor_si256(data, stream));
        }
        in += kLanes * kLaneBlocks * AesCounterKernel::kBlockSize;
        out += kLanes * kLaneBlocks * AesCounterKernel::kBlockSize;
    }

    for (; blocks >= kLaneBlocks; blocks -= kLaneBlocks) {
        const __m256i stream = encipherPair(counters, keys, rounds);
        counters = _mm256_add_epi64(counters, pairStep);
        const __m256i data = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), _mm256_xor_si256(data, stream));
        in += kLaneBlocks * AesCounterKernel::kBlockSize;
        out += kLaneBlocks * AesCounterKernel::kBlockSize;
    }

    if (blocks == 1) {
        // The pair's second block is enciphered in vain; only the first is used.
        alignas(32) std::uint8_t stream[kLaneBlocks * AesCounterKernel::kBlockSize];
        _mm256_store_si256(reinterpret_cast<__m256i*>(stream), encipherPair(counters, keys, rounds));
        for (std::size_t at = 0; at < AesCounterKernel::kBlockSize; ++at)
            out[at] = in[at] ^ stream[at];
        vxCleanseMemory(stream, sizeof stream);
    }
    vxCleanseMemory(keys, sizeof keys);
}

#endif

} // namespace

bool AesCounterKernel::isSupported()
{
#ifdef __x86_64__
    static const bool supported =
        __builtin_cpu_supports("aes") && __builtin_cpu_supports("avx2") && hasWideAesInstructions() && passesSelfTest();
    return supported;
#else
    return false;
#endif
}

bool AesCounterKernel::passesSelfTest()
{
    // A processor that is emulated may claim the instructions and still get the upper lanes wrong, which would
    // encipher every second block with another key stream, silently. So once in a run: the key stream of a known key
    // for one block, against the standard's cipher; and seventeen blocks in one call, through the lanes and the last
    // single block, against the same counts one block at a time, which use the lower lane alone.
    static constexpr std::array<std::uint8_t, kBlockSize> kKey = {0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07,
                                                                  0x08, 0x09, 0x0A, 0x0B, 0x0C, 0x0D, 0x0E, 0x0F};
    static constexpr std::array<std::uint8_t, kBlockSize> kFirstBlock = {
        0xE3, 0x7C, 0xD3, 0x63, 0xDD, 0x7C, 0x87, 0xA0, 0x9A, 0xFF, 0x0E, 0x3E, 0x60, 0xE0, 0x9C, 0x82};
    constexpr std::size_t kBlocks = 17;
    static constexpr std::array<std::uint8_t, kBlocks * kBlockSize> kZeros{};

    const AesCounterKernel kernel(kKey);
    std::array<std::uint8_t, kBlocks * kBlockSize> together{};
    kernel.apply(kZeros.data(), together.data(), kBlocks, 1);
    bool passed = std::memcmp(together.data(), kFirstBlock.data(), kBlockSize) == 0;
    for (std::size_t block = 0; block < kBlocks; ++block) {
        std::array<std::uint8_t, kBlockSize> alone{};
        kernel.apply(kZeros.data(), alone.data(), 1, 1 + block);
        passed = passed && std::memcmp(alone.data(), together.data() + block * kBlockSize, kBlockSize) == 0;
    }
    return passed;
}

AesCounterKernel::AesCounterKernel(std::span<const std::uint8_t> key)
{
#ifdef __x86_64__
    // The key schedule of the standard, a word at a time, with the words kept in the byte order of the key.
    const auto keyWords = static_cast<unsigned>(key.size() / 4);
    m_rounds = keyWords + 6;
    std::array<std::uint32_t, (kMaxRounds + 1) * kBlockSize / 4> words{};
    std::memcpy(words.data(), key.data(), key.size());
    std::uint32_t roundConstant = 1;
    for (unsigned at = keyWords; at < (m_rounds + 1) * kBlockSize / 4; ++at) {
        std::uint32_t word = words[at - 1];
        if (at % keyWords == 0) {
            // Rotating the bytes of a word, stored in order, is rotating its value right by one byte.
            word = substituteWord(word >> 8 | word << 24) ^ roundConstant;
            roundConstant = nextRoundConstant(roundConstant);
        } else if (keyWords > 6 && at % keyWords == 4) {
            word = substituteWord(word);
        }
        words[at] = words[at - keyWords] ^ word;
    }
    std::memcpy(m_roundKeys.data(), words.data(), m_roundKeys.size());
    vxCleanseMemory(words.data(), sizeof words);
#else
    static_cast<void>(key);
#endif
}

AesCounterKernel::~AesCounterKernel()
{
    vxCleanseMemory(m_roundKeys.data(), m_roundKeys.size());
}

void AesCounterKernel::apply(const std::uint8_t* in, std::uint8_t* out, std::size_t blocks,
                             std::uint64_t firstCount) const
{
#ifdef __x86_64__
    applyInLanes(m_roundKeys.data(), m_rounds, in, out, blocks, firstCount);
#else
    static_cast<void>(in);
    static_cast<void>(out);
    static_cast<void>(blocks);
    static_cast<void>(firstCount);
#endif
}
