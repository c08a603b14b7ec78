#pragma once

// What can be learnt about an OpenPGP message without decrypting it. Besides reporting its session keys, the reader
// (VXOpenPGPArchive) answers VXEncryptionInformation for the message as a whole.

#include <Arcavel/VXProgress.h>

inline constexpr VXUINT32 VX_IID_PGP_PACKET = 75;

/// With this kind, the reader hands every session key that is encrypted for a recipient to `setObject`.
inline constexpr auto VX_PROGRESS_PGP_SESSION_KEY = static_cast<VX_PROGRESS>(VX_PROGRESS_PGP_PACKET + 1);

class VXPGPPacket : public VXInterface<VXPGPPacket, VX_IID_PGP_PACKET> {
public:
    /// The body, from its version byte on.
    virtual VXBytes getData() const = 0;
};
