#pragma once

#include "engine/single/SingleFileReader.h"
#include "pgp/PGPMessageState.h"
#include "pgp/PGPSignatureCheck.h"

#include <Arcavel/VXArchiveFolder.h>
#include <Arcavel/VXBuffer.h>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

struct PGPPacketHeader;

/// Reads an OpenPGP message, binary or armoured, as an archive of the one file in its literal data packet. Opens
/// messages that are compressed and encrypted with a passphrase or for recipients. Without any password listener, in
/// the context or the session, a message whose session key the secret keys do not open is still read, undecrypted,
/// so that its protection can be told.
///
/// As `VXOpenPGPArchive` the reader answers, besides its root folder, `VXEncryptionInformation` for the message as a
/// whole once it has been read. Every public-key session-key packet goes to the listeners' `setObject`.
class PGPExtractArchive final : public SingleFileReader, public VXOpenPGPArchive {
public:
    /// A message is no flat archive: more files can be added to it, and it then holds them as a tar.
    PGPExtractArchive() { m_flags = (m_flags | VX_ARCHIVE_FLAG_SOLID) & ~VX_ARCHIVE_FLAG_FLAT; }

    VX_ARCHIVE_TYPE getArchiveType() const override { return VX_ARCHIVE_TYPE_OPENPGP; }

    /// The content of the message as the source of a tar reader, or nothing when it holds another file. Sequential
    /// messages are read up to their data here; those that can seek have their directory loaded.
    VXStreamPtr openTarInside(VXArchiveContext* context);
    /// The listeners hear of the signatures at the end of the data, and may refuse them then.
    VXUINT64 extractVerify(VXArchiveContext* context, VXArchiveItem* item, VXStream* source, VXStream* target) override;
    void clearContext(VXArchiveContext* context) override;
    void* getInterface(VXUINT32 id) override;

private:
    struct Literal;
    /// A key that opened the message, and its cipher.
    struct SessionKey {
        VXBYTE cipher = 0;
        VXSimpleSecureBuffer key;
        /// The secret key that opened it, if one did.
        VXCertificatePtr opener;
    };
    /// What the passphrase packets hold.
    struct PassphraseKey {
        VXBYTE cipher = 0;
        VXBuffer specifier;
        VXBuffer sealedKey;
    };

    VXUINT32 readItem(VXArchiveContext* context, VXStream* archive, VXPtr<BaseArchiveItem>& item) override;
    VXStreamPtr openData(VXStream* archive) override;

    /// The literal data of the message that starts at the position of `archive`.
    VXStreamPtr openMessage(VXArchiveContext* context, VXStream* archive, Literal& literal);
    VXStreamPtr readPackets(VXArchiveContext* context, VXStream* packets, unsigned depth, Literal& literal,
                            std::vector<VXStreamPtr>& outer);
    VXStreamPtr openEncrypted(VXArchiveContext* context, VXStream* body, bool isProtected);
    /// Reads `content` once through, for its signatures, and starts it again.
    void checkSignaturesFirst(VXArchiveContext* context, VXStream* content);
    /// The key that `passphrase` gives by `sealed`, if it names a cipher that there is.
    std::optional<SessionKey> keyFrom(const PassphraseKey& sealed, VXBytes passphrase) const;

    void addPassphraseKey(VXArchiveContext* context, const std::vector<VXBYTE>& body);
    void addRecipientKey(VXArchiveContext* context, const std::vector<VXBYTE>& body);
    static void readLiteralHeader(VXStream* body, Literal& literal);
    /// The session key that a passphrase from the listener opens; asks again until one does or the listener gives up.
    SessionKey keyFromPassphrase(VXArchiveContext* context, const std::function<bool(const SessionKey&)>& opens);
    /// The session key that one of the user's secret keys opens, if any.
    std::optional<SessionKey> keyFromSecretKeys(const std::function<bool(const SessionKey&)>& opens) const;
    /// Whether nobody could be asked for a passphrase, so that the message is to be read undecrypted.
    bool maySkipDecryption(VXArchiveContext* context) const;
    /// Tells the listeners how the message is protected, once its session key is known or known to stay sealed.
    void noteProtection(VXArchiveContext* context);

    std::vector<PassphraseKey> m_passphraseKeys;
    /// The bodies of the public-key session-key packets.
    std::vector<VXBuffer> m_recipientKeys;
    std::optional<SessionKey> m_key;
    PGPMessageProtection m_protection;
    VXPtr<VXEncryptionInformation> m_encryption;
    VXStreamPtr m_unreadData;
    /// Those of the message that was opened last.
    std::shared_ptr<PGPSignatureCheck> m_signatures;
    /// Where the signatures of the messages opened from now on are reported; nowhere when empty.
    PGPSignatureCheck::Listeners m_signatureListeners;
    /// The literal data packet has no file name, as when its data came from a pipe.
    bool m_namesNoFile = false;
    /// The message was read without its session key.
    bool m_sealed = false;
};
