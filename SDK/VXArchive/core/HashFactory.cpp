/*
 * Maps an algorithm number to a new hash object. The checksums need no session, while numbers not
 * listed here go to the session's crypto provider.
 */
#include "core/Adler32Hash.h"
#include "core/Crc16Hash.h"
#include "core/Crc24Hash.h"
#include "core/Crc32Hash.h"

#include <Arcavel/VXCryptoProvider.h>
#include <Arcavel/VXSession.h>

VXHashPtr vxCreateHash(VXSession* session, VXUINT32 algorithm)
{
    switch (algorithm) {
    case VX_HASH_ALG_CRC32:
        return Crc32Hash::create();
    case VX_HASH_ALG_ZIPAV:
        return vxCreateZipAVHash();
    case VX_HASH_ALG_CRC16_LHA:
        return Crc16Hash::create(VX_HASH_ALG_CRC16_LHA);
    case VX_HASH_ALG_CRC24:
        return Crc24Hash::create();
    case VX_HASH_ALG_ADLER32:
        return Adler32Hash::create();
    default:
        VX_RAISE_IF(!session, VX_E_INVALID_PARAMETER, "pSession == __null");
        auto* provider = vx_qi<VXCryptoProvider>(session);
        // A session without a provider gives null instead of raising, so the caller must check.
        return provider ? provider->createHash(algorithm) : nullptr;
    }
}
