#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

/// AES in counter mode with a counter block that holds a 64-bit little-endian count in its first eight bytes and
/// zeros in the rest, as WinZip AES counts, on the processor's own instructions for AES in lanes of 256 bits.
///
/// libcrypto counts big-endian, so with it the counter blocks have to be written out, enciphered as a batch and then
/// combined with the data: three passes over memory where this makes one, with every counter in a register.
///
/// Only where `isSupported()`; the caller keeps the libcrypto way for other processors. Not thread-safe.
class AesCounterKernel {
public:
    static constexpr std::size_t kBlockSize = 16;

    /// Whether this processor has the instructions, and they give the key stream that they should.
    static bool isSupported();

    /// `key` holds 16, 24 or 32 bytes. Only where isSupported().
    explicit AesCounterKernel(std::span<const std::uint8_t> key);
    ~AesCounterKernel();
    AesCounterKernel(const AesCounterKernel&) = delete;
    AesCounterKernel& operator=(const AesCounterKernel&) = delete;

    /// Combines `blocks` blocks of `in` with the key stream of the counts `firstCount`, `firstCount + 1`, ... into
    /// `out`, which may be `in`.
    void apply(const std::uint8_t* in, std::uint8_t* out, std::size_t blocks, std::uint64_t firstCount) const;

private:
    static constexpr unsigned kMaxRounds = 14;

    static bool passesSelfTest();

    /// The expanded key, a round key for each round and one before the first.
    std::array<std::uint8_t, (kMaxRounds + 1) * kBlockSize> m_roundKeys{};
    unsigned m_rounds = 0;
};
