/*
 * Enciphers and deciphers with three keys that each plain byte advances, so both directions pass
 * through the same states. vxcrypt_reset must seed the keys before a stream; later calls carry on
 * where the last one stopped, as the keys are written back.
 */
#include "codecs/ZipCipher.h"

#include "core/Crc32.h"

#include <cerrno>
#include <sys/random.h>

namespace {

constexpr VXCryptKeys kInitialKeys{0x12345678, 0x23456789, 0x34567890};
constexpr std::uint32_t kKeyMultiplier = 134775813;

void updateKeys(VXCryptKeys& keys, std::uint8_t plain)
{
    // The order matters: key1 takes in the new key0, and key2 the top byte of the new key1.
    keys.key0 = vxcrc32ch(plain, keys.key0);
    keys.key1 = (keys.key1 + (keys.key0 & 0xFF)) * kKeyMultiplier + 1;
    keys.key2 = vxcrc32ch(static_cast<std::uint8_t>(keys.key1 >> 24), keys.key2);
}

std::uint8_t keystreamByte(const VXCryptKeys& keys)
{
    // Both factors stay below 65536, so the product fits in 32 bits.
    const std::uint32_t seed = (keys.key2 | 2) & 0xFFFF;
    return static_cast<std::uint8_t>((seed * (seed ^ 1)) >> 8);
}

bool GenBytes(std::uint8_t* buffer, std::size_t size)
{
    while (size != 0) {
        // The call may deliver fewer bytes than asked or be interrupted, so the loop requests the
        // rest.
        const ssize_t count = getrandom(buffer, size, 0);
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0)
            return false;
        buffer += count;
        size -= static_cast<std::size_t>(count);
    }
    return true;
}

} // namespace

void vxcrypt_reset(const char* password, std::size_t length, VXCryptKeys& keys)
{
    keys = kInitialKeys;
    for (std::size_t i = 0; i < length; ++i)
        updateKeys(keys, static_cast<std::uint8_t>(password[i]));
}

// Both loops work on a copy of the keys, which the stores to `out` cannot alias, so that it stays in registers.

void vxencrypt(const std::uint8_t* in, std::uint8_t* out, std::size_t length, VXCryptKeys& keys)
{
    VXCryptKeys state = keys;
    for (std::size_t i = 0; i < length; ++i) {
        // Read before the store, which overwrites it when both buffers are the same.
        const std::uint8_t plain = in[i];
        out[i] = plain ^ keystreamByte(state);
        updateKeys(state, plain);
    }
    keys = state;
}

void vxdecrypt(const std::uint8_t* in, std::uint8_t* out, std::size_t length, VXCryptKeys& keys)
{
    VXCryptKeys state = keys;
    for (std::size_t i = 0; i < length; ++i) {
        const std::uint8_t plain = in[i] ^ keystreamByte(state);
        out[i] = plain;
        // The keys take the deciphered byte; the enciphered one would put them out of step with
        // vxencrypt.
        updateKeys(state, plain);
    }
    keys = state;
}

bool vxcrypt_init(std::uint8_t* header)
{
    return GenBytes(header, VX_CRYPT_HEADER_SIZE);
}
