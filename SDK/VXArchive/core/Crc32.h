#pragma once

#include <array>
#include <cstdint>

/// The byte table of the reflected CRC-32 of ZIP and gzip.
extern const std::array<std::uint32_t, 256> CrcTable;

/// The register's value before the first byte. The checksum is the complement of its value after the last one.
inline constexpr std::uint32_t VX_CRC32_INITIAL = 0xFFFFFFFF;

/// Returns the register `crc` advanced over `length` bytes, with no inversion before or after.
/// `buffer` may be null when `length` is 0.
std::uint32_t vxcrc32(const std::uint8_t* buffer, std::uint32_t length, std::uint32_t crc);

/// Returns the register `crc` advanced over one byte.
inline std::uint32_t vxcrc32ch(std::uint8_t byte, std::uint32_t crc)
{
    return (crc >> 8) ^ CrcTable[static_cast<std::uint8_t>(crc ^ byte)];
}
