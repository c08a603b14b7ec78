#pragma once

// What the message reader tells its listeners about the protection of a message, and what it keeps per message in
// the archive context.

#include "formats/single/UnsizedItem.h"

#include <Arcavel/VXArchiveContext.h>
#include <Arcavel/VXBuffer.h>
#include <Arcavel/VXCertificate.h>
#include <Arcavel/VXOpenPGPMessage.h>
#include <Arcavel/VXSecurityInformation.h>

#include <optional>
#include <vector>

/// The names under which the reader keeps its state per message in the context; `vxClearPGPReaderState` removes them.
inline constexpr VXCSTR VX_PGP_STATE_SESSION_KEY = L"VXCryptoKey";
inline constexpr VXCSTR VX_PGP_STATE_PASSPHRASE_PACKETS = L"VXSymmetricKeyWrap";
inline constexpr VXCSTR VX_PGP_STATE_RECIPIENT_PACKETS = L"VXPublicKeyWrap";

/// One packet of a message, from its version byte on.
class PGPPacketBody final : public VXPGPPacket {
public:
    explicit PGPPacketBody(VXBytes body) : m_body(body) {}
    VXBytes getData() const override { return m_body.bytes(); }

private:
    const VXBuffer m_body;
};

/// The session-key packets of one kind that a message holds, as the context keeps them.
class PGPPacketList final : public VXObject {
public:
    std::vector<VXPtr<PGPPacketBody>> packets;
};

/// The session key that opened a message.
class PGPSessionKeyObject final : public VXObject {
public:
    VXBYTE cipher = 0;
    VXSimpleSecureBuffer key;
};

/// How a message that is read or written is protected: its cipher, once known, and the kinds of its session keys.
struct PGPMessageProtection {
    /// The OpenPGP number of the data's cipher; none while the session key is sealed.
    std::optional<VXBYTE> cipher;
    bool hasPassphrase = false;
    bool hasRecipients = false;
    /// Those whom a message is written for, or the secret key that opened a message that is read.
    VXCertificateList keys;

    /// The message's encryption as the listeners and the executor see it.
    VXPtr<VXEncryptionInformation> information(VXSession* session) const;
};

/// The one file of a message, encrypted as the message is.
class PGPMessageItem final : public UnsizedItem {
public:
    /// Null for a message in the clear.
    void setEncryption(VXEncryptionInformation* encryption) { m_encryption = encryption; }

    VX_ENCRYPT_METHOD getEncryptMethod(VXUINT32* keyLength, VXUINT32* flags) const override
    {
        return m_encryption ? m_encryption->getEncryptMethod(keyLength, flags)
                            : UnsizedItem::getEncryptMethod(keyLength, flags);
    }

private:
    VXPtr<VXEncryptionInformation> m_encryption;
};

/// Hands one public-key session-key packet to the listeners, and keeps it with the message's state.
void vxReportPGPRecipientPacket(VXArchiveContext* context, VXArchiveRootFolder* message, VXBytes body);
/// Keeps one passphrase session-key packet with the message's state.
void vxKeepPGPPassphrasePacket(VXArchiveContext* context, VXArchiveRootFolder* message, VXBytes body);
/// Keeps the session key that opened the message: its cipher number, then the key.
void vxKeepPGPSessionKey(VXArchiveContext* context, VXArchiveRootFolder* message, VXBYTE cipher, VXBytes key);
/// Forgets the session keys kept for `message`, as its reading starts again.
void vxForgetPGPSessionKeys(VXArchiveContext* context, VXArchiveRootFolder* message);
/// Removes what the reader keeps for `message`; held-back security information stays.
void vxClearPGPReaderState(VXArchiveContext* context, VXArchiveRootFolder* message);
