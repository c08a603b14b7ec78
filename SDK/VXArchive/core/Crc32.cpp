#include "core/Crc32.h"

#include <Arcavel/ByteOrder.h>

#ifdef __x86_64__
#include <immintrin.h>
#endif

namespace {

// Polynomials are held reflected: bit 31 is the coefficient of x^0.
constexpr std::uint32_t kPolynomial = 0xEDB88320;
constexpr std::uint32_t kOne = 0x80000000;

/// `value` * x^`exponent`, modulo the CRC's polynomial.
constexpr std::uint32_t timesPowerOfX(std::uint32_t value, unsigned exponent)
{
    for (; exponent != 0; --exponent)
        value = (value >> 1) ^ ((value & 1) != 0 ? kPolynomial : 0);
    return value;
}

constexpr unsigned kSliceCount = sizeof(std::uint64_t);

/// Slice n holds what a byte adds to the register when n more bytes follow it.
constexpr auto kSlices = [] {
    std::array<std::array<std::uint32_t, 256>, kSliceCount> slices{};
    for (unsigned slice = 0; slice < kSliceCount; ++slice)
        for (std::uint32_t byte = 0; byte < slices[slice].size(); ++byte)
            slices[slice][byte] = timesPowerOfX(slice == 0 ? byte : slices[slice - 1][byte], 8);
    return slices;
}();

/// The portable form: the eight look-ups of a step do not wait for each other.
std::uint32_t crcBySlices(const std::uint8_t* data, std::size_t size, std::uint32_t crc)
{
    for (; size >= kSliceCount; data += kSliceCount, size -= kSliceCount) {
        const std::uint64_t word = vxLoad<std::uint64_t>(data, VX_LITTLE_ENDIAN) ^ crc;
        crc = 0;
#pragma GCC unroll 8
        for (unsigned i = 0; i < kSliceCount; ++i)
            crc ^= kSlices[kSliceCount - 1 - i][static_cast<std::uint8_t>(word >> (8 * i))];
    }
    for (; size != 0; --size)
        crc = vxcrc32ch(*data++, crc);
    return crc;
}

#ifdef __x86_64__

constexpr std::size_t kLaneSize = sizeof(__m128i);
constexpr std::size_t kLaneCount = 4;
constexpr std::size_t kStride = kLaneCount * kLaneSize;

/// Adds `lane` to `next`, which stands `Distance` bytes after it in the message, without changing the remainder.
template <std::size_t Distance>
[[gnu::target("pclmul")]] __m128i fold(__m128i lane, __m128i next)
{
    // A reflected product of 64 by 32 bits comes out 33 places too high; the first half stands 64 places higher.
    constexpr unsigned kExponent = 8 * Distance - 33;
    constexpr std::uint32_t kFirstHalf = timesPowerOfX(kOne, kExponent + 64);
    constexpr std::uint32_t kSecondHalf = timesPowerOfX(kOne, kExponent);
    const __m128i factors = _mm_set_epi64x(kSecondHalf, kFirstHalf);
    return _mm_clmulepi64_si128(lane, factors, 0x00) ^ _mm_clmulepi64_si128(lane, factors, 0x11) ^ next;
}

__m128i loadLane(const std::uint8_t* data)
{
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(data));
}

/// Folds a message of at least one stride into a single lane by carry-less multiplication. Several lanes run side by
/// side to hide the multiplier's latency.
[[gnu::target("pclmul")]] std::uint32_t crcByFolding(const std::uint8_t* data, std::size_t size, std::uint32_t crc)
{
    __m128i lanes[kLaneCount];
    for (std::size_t i = 0; i < kLaneCount; ++i)
        lanes[i] = loadLane(data + i * kLaneSize);
    lanes[0] ^= _mm_cvtsi32_si128(static_cast<int>(crc));

    for (data += kStride, size -= kStride; size >= kStride; data += kStride, size -= kStride) {
#pragma GCC unroll 4
        for (std::size_t i = 0; i < kLaneCount; ++i)
            lanes[i] = fold<kStride>(lanes[i], loadLane(data + i * kLaneSize));
    }

    __m128i sum = lanes[0];
    for (std::size_t i = 1; i < kLaneCount; ++i)
        sum = fold<kLaneSize>(sum, lanes[i]);
    const auto folded = std::bit_cast<std::array<std::uint8_t, kLaneSize>>(sum);
    return crcBySlices(data, size, crcBySlices(folded.data(), folded.size(), 0));
}

constexpr std::size_t kWideLaneSize = sizeof(__m256i);
constexpr std::size_t kWideStride = kLaneCount * kWideLaneSize;

/// The same as `fold` on both halves of a wide lane at once, each to the half `Distance` bytes after it.
template <std::size_t Distance>
[[gnu::target("avx2,vpclmulqdq")]] __m256i foldWide(__m256i lane, __m256i next)
{
    constexpr unsigned kExponent = 8 * Distance - 33;
    constexpr std::uint32_t kFirstHalf = timesPowerOfX(kOne, kExponent + 64);
    constexpr std::uint32_t kSecondHalf = timesPowerOfX(kOne, kExponent);
    const __m256i factors = _mm256_set_epi64x(kSecondHalf, kFirstHalf, kSecondHalf, kFirstHalf);
    return _mm256_clmulepi64_epi128(lane, factors, 0x00) ^ _mm256_clmulepi64_epi128(lane, factors, 0x11) ^ next;
}

/// `crcByFolding` with lanes twice as wide, where the processor multiplies two pairs of halves in one instruction.
[[gnu::target("avx2,vpclmulqdq,pclmul")]] std::uint32_t crcByWideFolding(const std::uint8_t* data, std::size_t size,
                                                                         std::uint32_t crc)
{
    __m256i lanes[kLaneCount];
    for (std::size_t i = 0; i < kLaneCount; ++i)
        lanes[i] = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(data + i * kWideLaneSize));
    lanes[0] ^= _mm256_setr_epi32(static_cast<int>(crc), 0, 0, 0, 0, 0, 0, 0);

    for (data += kWideStride, size -= kWideStride; size >= kWideStride; data += kWideStride, size -= kWideStride) {
#pragma GCC unroll 4
        for (std::size_t i = 0; i < kLaneCount; ++i)
            lanes[i] = foldWide<kWideStride>(
                lanes[i], _mm256_loadu_si256(reinterpret_cast<const __m256i*>(data + i * kWideLaneSize)));
    }

    // The halves of the lanes, in the order in which they stand in the message.
    __m128i sum = _mm256_castsi256_si128(lanes[0]);
    sum = fold<kLaneSize>(sum, _mm256_extracti128_si256(lanes[0], 1));
    for (std::size_t i = 1; i < kLaneCount; ++i) {
        sum = fold<kLaneSize>(sum, _mm256_castsi256_si128(lanes[i]));
        sum = fold<kLaneSize>(sum, _mm256_extracti128_si256(lanes[i], 1));
    }
    const auto folded = std::bit_cast<std::array<std::uint8_t, kLaneSize>>(sum);
    return crcBySlices(data, size, crcBySlices(folded.data(), folded.size(), 0));
}

#endif

} // namespace

constinit const std::array<std::uint32_t, 256> CrcTable = kSlices[0];

std::uint32_t vxcrc32(const std::uint8_t* buffer, std::uint32_t length, std::uint32_t crc)
{
#ifdef __x86_64__
    if (length >= kWideStride && __builtin_cpu_supports("vpclmulqdq") && __builtin_cpu_supports("avx2"))
        return crcByWideFolding(buffer, length, crc);
    if (length >= kStride && __builtin_cpu_supports("pclmul"))
        return crcByFolding(buffer, length, crc);
#endif
    return crcBySlices(buffer, length, crc);
}
