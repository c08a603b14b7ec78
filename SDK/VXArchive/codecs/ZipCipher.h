#pragma once

#include <cstddef>
#include <cstdint>

// The traditional ZIP password cipher, byte by byte. Headers and password checks belong to the streams above it.

/// The cipher's state. It serves one data stream at a time and is as secret as the password.
struct VXCryptKeys {
    std::uint32_t key0;
    std::uint32_t key1;
    std::uint32_t key2;
};

/// The size of the encryption header that precedes an entry's data.
inline constexpr std::size_t VX_CRYPT_HEADER_SIZE = 12;

/// Derives `keys` from the `length` bytes of `password`.
void vxcrypt_reset(const char* password, std::size_t length, VXCryptKeys& keys);

/// Enciphers `length` bytes and advances `keys`. `in` and `out` may be the same buffer.
void vxencrypt(const std::uint8_t* in, std::uint8_t* out, std::size_t length, VXCryptKeys& keys);

/// Deciphers `length` bytes and advances `keys`. `in` and `out` may be the same buffer.
void vxdecrypt(const std::uint8_t* in, std::uint8_t* out, std::size_t length, VXCryptKeys& keys);

/// Fills the `VX_CRYPT_HEADER_SIZE` bytes of `header` from the system's secure generator; false when that fails.
/// The caller then sets the check byte and enciphers the header.
[[nodiscard]] bool vxcrypt_init(std::uint8_t* header);
