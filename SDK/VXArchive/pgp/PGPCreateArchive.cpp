/*
 * Writes one file as an OpenPGP message through a chain of streams. File data pass through the
 * signer, if there is one, into a literal packet, then the compressor and the compressed packet,
 * then optionally the encrypting stream with its packet, and optionally the armour, before they
 * reach the archive's stream. addItemBeginEx settles signers and keys, writeHeader builds the
 * outer part of the chain and openEncoder the inner part, so they must run in that order.
 * closeEncoder then closes the chain from the inside out, because each layer may still write into
 * the next one when it closes.
 */
#include "crypto/OpenPGPNumbers.h"
#include "engine/single/SingleFileWriter.h"
#include "pgp/PGPCipher.h"
#include "pgp/PGPExtractArchive.h"
#include "pgp/PGPMessageState.h"
#include "pgp/PGPPacket.h"
#include "pgp/PGPSigner.h"

#include <Arcavel/VXArchiveContext.h>
#include <Arcavel/VXArchiveOptions.h>
#include <Arcavel/VXCertificateStore.h>
#include <Arcavel/VXCompressStream.h>
#include <Arcavel/VXCryptoAlg.h>
#include <Arcavel/VXCryptoProvider.h>
#include <Arcavel/VXEncoding.h>
#include <Arcavel/VXItemOptions.h>
#include <Arcavel/VXKeyPair.h>
#include <Arcavel/VXListeners.h>
#include <Arcavel/VXSecurityInformation.h>

#include <algorithm>
#include <optional>

namespace {

constexpr std::string_view kEndLine = "-----END PGP MESSAGE-----\n";
constexpr VXUINT16 kLevel = 9;
// The length of the name is stored in a single byte.
constexpr VXUINT32 kMaxNameSize = 255;

void writeText(VXStream* stream, std::string_view text)
{
    vxWriteFully(stream, text.data(), static_cast<VXUINT32>(text.size()));
}

/// Writes one file as an OpenPGP message: a literal data packet, compressed, and encrypted with a passphrase, to
/// recipient keys, or both, and signed by the signers of the archive options, when they ask for that.
class PGPCreateArchive final : public SingleFileWriter {
public:
    VX_ARCHIVE_TYPE getArchiveType() const override { return VX_ARCHIVE_TYPE_OPENPGP; }

    VXArchiveItem* addItemBeginEx(VXArchiveContext* context, VXStat& stat, VXArchiveFolder* folder, VXStreamPtr& data,
                                  VXItemOptions* options, VXUINT32 state) override
    {
        // Both steps come before the base class takes the item, because writeHeader and
        // openEncoder use what they leave behind. A missing key or a refusal thus raises before
        // the item is handed on.
        prepareSigners(context);
        askForKeys(context, stat, options);
        return SingleFileWriter::addItemBeginEx(context, stat, folder, data, options, state);
    }

    /// A message is always encrypted anew.
    VXArchiveItem* addExistingItem(VXArchiveContext* context, VXExtractArchive* sourceArchive,
                                   VXArchiveItem* sourceItem, VXArchiveFolder* folder, VXStat* stat,
                                   VXItemOptions* options) override
    {
        VX_RAISE_IF(!sourceArchive || !sourceItem, VX_E_INVALID_PARAMETER);
        // A message holds one file, so a folder is passed over with a null result and not an
        // error.
        if (sourceItem->hasFlag(VX_ITEM_FLAG_FOLDER))
            return nullptr;
        VXStat record = stat ? *stat : VXStat();
        if (!stat)
            sourceItem->getStat(record, 0, nullptr);
        // The source item is extracted to plain data, which then goes through the whole chain like
        // a new file.
        const VXStreamPtr data = sourceArchive->extractStream(context, sourceItem, VX_EXTRACT_STREAM_EXPAND);
        VX_RAISE_IF(!data, VX_E_NULL_POINTER);
        return addItemEx(context, record, folder, nullptr, data, options, VX_ITEM_FLAG_UNCHANGED);
    }

private:
    VXPtr<BaseArchiveItem> newItem(const VXStat& stat, VXItemOptions& options) override
    {
        const auto item = vxMake<BaseArchiveItem>();
        item->setStat(stat, 0);
        item->setFlags(options.getContentType() == VX_CONTENT_TEXT ? VX_ITEM_FLAG_TEXT : 0, VX_ITEM_FLAG_TEXT);
        // The current time is used only if the caller gave no date at all; a date that is marked
        // as present but empty stays empty.
        if (item->getDate(VX_DATE_MODIFY).isEmpty() && !stat.has(VX_STAT_MODIFY_DATE))
            item->setDate(VXDate::currentTime(), VX_DATE_MODIFY);
        return item;
    }

    /// A message that is to be signed is never written without the signatures.
    void prepareSigners(VXArchiveContext* context)
    {
        m_context = context;
        // Cleared first, so that an item without signatures does not inherit the signer of an
        // earlier one.
        m_signer.reset();
        if (m_pOptions && m_pOptions->getSignatureCount() > 0)
            m_signer.emplace(m_pSession, *m_pOptions);
    }

    // Ends in one of three ways: no encryption was asked for and both key stores stay empty, at
    // least one passphrase or recipient is set, or it raises. writeHeader relies on this, as it
    // takes two empty stores to mean an unencrypted message.
    void askForKeys(VXArchiveContext* context, const VXStat& stat, VXItemOptions* itemOptions)
    {
        VXUINT32 keyLength = 0;
        VXUINT32 flags = 0;
        const auto* options = vx_qi<VXArchiveOptionsCD>(m_pOptions.get());
        const VX_ENCRYPT_METHOD method =
            options ? options->getEncryptMethod(&keyLength, &flags) : VX_ENCRYPT_METHOD_NONE;
        // Keys from an earlier item must not carry over, least of all past the early return below.
        m_passphrase = VXSimpleSecureBuffer();
        m_recipients.clear();
        if (method == VX_ENCRYPT_METHOD_NONE && !(flags & VX_ENCRYPT_FLAG_KEY_KINDS))
            return;
        // When the flags ask for a kind of key but no method is set, AES-256 is used.
        m_cipher = vxCALG2PGPCrypt(method == VX_ENCRYPT_METHOD_NONE ? VX_ENCRYPT_METHOD_AES256 : method);
        const bool wantsRecipients = flags & VX_ENCRYPT_FLAG_CERTIFICATE;
        // Without the certificate flag a passphrase is the only kind asked for; with it, the flags
        // decide whether a passphrase may be added.
        const VXUINT32 keyKinds = wantsRecipients ? flags & VX_ENCRYPT_FLAG_KEY_KINDS : VX_ENCRYPT_FLAG_PASSWORD;

        VXCertificateStorePtr recipients;
        VXPasswordListener* listener = context ? context->getPasswordListener().get() : nullptr;
        if (listener) {
            // The method goes in the upper 16 bits and the kinds of key in the lower ones.
            const VXUINT32 kind = VXUINT32{method} << 16 | keyKinds;
            VXSimpleSecureBuffer passphrase;
            const VXUINT32 answer = listener->onNeedPassword(this, stat, VX_PASSWORD_FOR_ENCRYPT, kind, 0, passphrase,
                                                             wantsRecipients ? &recipients : nullptr);
            VX_RAISE_IF(answer == VX_E_ABORT, VX_E_ABORT);
            // Cuts the passphrase at its first zero byte, so that "abc" followed by two zeros
            // becomes 3 bytes. Left in, the zeros would be hashed into the key and give a
            // different one.
            passphrase.resize(std::ranges::find(passphrase, 0) - passphrase.begin());
            if (answer == VX_S_OK && (keyKinds & VX_ENCRYPT_FLAG_PASSWORD))
                m_passphrase = std::move(passphrase);
        }
        // The item's own list is used only when the listener supplied none.
        if (!recipients && wantsRecipients && itemOptions)
            recipients = itemOptions->getRecipientList();
        if (recipients) {
            // A primary key that only signs comes along with its encryption subkey, which is the one to use.
            for (const VXCertificatePtr& recipient : recipients->getCertificates(VX_CERTS_OPENPGP)) {
                if (recipient->isEncryptionKey())
                    m_recipients.push_back(recipient);
            }
            // A list without a usable key is an error even when there is a passphrase, so that the
            // chosen recipients are not silently left out.
            VX_RAISE_IF(m_recipients.empty(), VX_S_NEED_RECIPIENTS, "no recipient has an OpenPGP encryption key");
        }
        // A message that was to be encrypted is never written in the clear.
        VX_RAISE_IF(m_passphrase.size() == 0 && m_recipients.empty(),
                    wantsRecipients ? VX_S_NEED_RECIPIENTS : VX_S_NEED_PASSWORD);
        reportProtection(context);
    }

    /// The listeners hear of it at the end of the item.
    void reportProtection(VXArchiveContext* context)
    {
        if (!context)
            return;
        PGPMessageProtection protection;
        protection.cipher = m_cipher;
        protection.hasPassphrase = m_passphrase.size() != 0;
        protection.hasRecipients = !m_recipients.empty();
        protection.keys = m_recipients;
        vxSetSecurityInformation(context, this, nullptr, protection.information(m_pSession), nullptr, false, true);
    }

    void writeHeader(BaseArchiveItem& item) override
    {
        m_current = &item;
        // Taken before the armour line and the key packets, so the compressed size set in
        // closeEncoder includes them.
        m_start = m_pStream->tell();
        VXStream* out = m_pStream;
        if (m_pOptions && (m_pOptions->getFlags() & VX_ARCHIVE_OPTION_ARMOR)) {
            // The begin line and an empty one, for there are no header lines.
            writeText(m_pStream, PGP_ARMOUR_BEGIN_LINE);
            writeText(m_pStream, "\n\n");
            m_armour = vxCreateEncodeStream(m_pStream, VX_ENCODE_ARMOR, VX_EOL_LF, 0);
            out = m_armour;
        }
        // Without keys the compressed packet goes directly to the armour or the archive's stream.
        // m_sealedBody stays null, which is how closeEncoder knows the difference.
        if (m_passphrase.size() == 0 && m_recipients.empty()) {
            m_packets = out;
            return;
        }
        const VXUINT32 keySize = vxPGPKeySize(m_cipher);
        // One random session key encrypts the data, whatever the number of recipients; each
        // recipient gets a packet with that same key.
        VXSimpleSecureBuffer key = vxRandomPGPBytes(m_pSession, keySize);
        if (!m_recipients.empty()) {
            const VXCryptoKeyPtr sessionKey =
                vxGetCryptoProvider(m_pSession)
                    .createKey(vxPGPCrypt2CALG(m_cipher), key.bytes(), 0, VX_ENCRYPT_MODE_CFB);
            for (const VXCertificatePtr& recipient : m_recipients) {
                VXBuffer packet;
                recipient->getKeyPair().exportKey(m_pSession, sessionKey, packet, VXKeyPair::IMPORT_EXPORT_PGP);
                vxWriteFully(out, packet);
            }
        }
        if (m_passphrase.size() != 0) {
            const PGPStringToKey s2k = vxNewPGPStringToKey(m_pSession);
            VXBuffer body;
            ByteWriter packet(body);
            packet.u8(PGP_PASSPHRASE_PACKET_VERSION).u8(m_cipher);
            s2k.write(packet);
            const VXSimpleSecureBuffer sealingKey = s2k.deriveKey(m_pSession, m_passphrase.bytes(), keySize);
            // With a passphrase alone, the random key made above is dropped and the packet carries
            // only the cipher number and the specifier, from which a reader derives the same key.
            if (m_recipients.empty()) {
                // The passphrase's key is the session key itself.
                key = sealingKey;
            } else {
                VXSimpleSecureBuffer sealed;
                // The cipher number goes in front of the session key and is encrypted with it, so
                // an AES-256 key makes 33 bytes.
                ByteWriter(sealed).u8(m_cipher).bytes(key.bytes());
                packet.bytes(vxPGPSealCFB(m_pSession, m_cipher, sealingKey.bytes(), sealed.bytes()));
            }
            // The key packets come before the encrypted data, so a reader going straight through
            // has the session key when it needs it.
            vxWritePGPPacket(*out, PGP_TAG_PASSPHRASE_SESSION, body.bytes());
        }
        m_sealedBody = vxMake<PGPBodyWriter>(out, PGP_TAG_PROTECTED);
        // The body writer must exist first, since the constructor already writes the version byte
        // and the encrypted prefix into it.
        m_packets = vxMake<PGPEncryptStream>(m_pSession, m_sealedBody, m_cipher, key.bytes());
    }

    VXStreamPtr openEncoder(const VXItemOptions&) override
    {
        m_compressedBody = vxMake<PGPBodyWriter>(m_packets, PGP_TAG_COMPRESSED);
        constexpr VXBYTE kAlgorithm = PGP_ZIP;
        // The algorithm byte is written directly to the packet body, ahead of the compressor, and
        // so stays uncompressed.
        vxWriteFully(m_compressedBody, &kAlgorithm, 1);
        m_compressor =
            vxCreateCompressStreamEx(m_pSession, m_compressedBody, true, VX_COMPRESS_METHOD_DEFLATE, kLevel, 0);
        // The signer starts on the compressor before the literal packet is opened and ends after
        // it is closed. What it writes thus surrounds the literal packet inside the compressed
        // data.
        if (m_signer)
            m_signer->begin(*m_compressor, m_current->hasFlag(VX_ITEM_FLAG_TEXT));
        m_literal = vxMake<PGPBodyWriter>(m_compressor, PGP_TAG_LITERAL);
        writeLiteralHeader(*m_current);
        // The literal header has already gone directly to m_literal, so only the file's own data
        // pass through the signer's stream.
        return m_signer ? m_signer->signedData(m_literal) : m_literal;
    }

    void writeLiteralHeader(const BaseArchiveItem& item)
    {
        std::string name = vxNarrow(item.getName());
        // A name of 300 bytes is cut to 255; uncut, the length byte would hold 44 and the fields
        // after it would be misread.
        name.resize(std::min<size_t>(name.size(), kMaxNameSize));
        VXBuffer header;
        ByteWriter fields(header);
        fields.u8(item.hasFlag(VX_ITEM_FLAG_TEXT) ? 't' : 'b').u8(static_cast<VXBYTE>(name.size()));
        fields.bytes(vxBytes(name.data(), name.size()));
        // The field has 32 unsigned bits, so times before 1970 become 0 and times beyond its range
        // become the largest value instead of wrapping.
        fields.u32be(
            static_cast<VXUINT32>(std::clamp<VXINT64>(item.getDate(VX_DATE_MODIFY).getStdTime(), 0, VXUINT32_MAX)));
        vxWriteFully(m_literal, header);
        // Marks the end of the header, so that the item's size counts file data only.
        m_literalStart = m_literal->tell();
    }

    void closeEncoder(BaseArchiveItem& item) override
    {
        // Read while the literal stream is still open, and before dropEncoder lets go of it.
        item.setSize(m_literal->tell() - m_literalStart);
        m_literal->close();
        if (m_signer)
            m_signer->end(*m_compressor);
        m_compressor->close();
        m_compressedBody->close();
        // Only an encrypting stream is closed here. Otherwise m_packets is the armour, which is
        // closed below, or the archive's own stream, which must stay open.
        if (m_sealedBody) {
            m_packets->close();
            m_sealedBody->close();
        }
        if (m_armour) {
            // The armour has to put out its last characters before the end line is written to the
            // stream beneath it.
            m_armour->close();
            writeText(m_pStream, kEndLine);
        }
        // Measured after the last layer and the end line, and so the full length of the message.
        item.setCompressSize(m_pStream->tell() - m_start);
        dropEncoder();
        // Reported only now, once the signer has finished its part of the message.
        if (m_signer && m_context)
            vxSetSecurityInformation(m_context, this, nullptr, nullptr,
                                     vxCreateAuthenticationInformation(m_signer->signers()), false, false);
    }

    // Lets go of the chain from the literal packet outwards, each stream before the one it writes
    // into. m_sealedBody and m_armour must end up null, because closeEncoder tests them to see
    // which layers the next message has.
    void dropEncoder() override
    {
        m_literal.release();
        if (m_compressor)
            m_compressor->closeNoFlush();
        m_compressor.release();
        m_compressedBody.release();
        m_packets.release();
        m_sealedBody.release();
        m_armour.release();
    }

    VXExtractArchivePtr reopen(VXStream* file, BaseArchiveItem&) override
    {
        return handOverTo(vxMake<PGPExtractArchive>(), file);
    }

    // The OpenPGP cipher number; it has meaning only when a passphrase or a recipient is set.
    VXBYTE m_cipher = 0;
    VXPtr<VXArchiveContext> m_context;
    std::optional<PGPSigner> m_signer;
    /// The item whose header was written last.
    BaseArchiveItem* m_current = nullptr;
    VXSimpleSecureBuffer m_passphrase;
    VXCertificateList m_recipients;
    VXUINT64 m_start = 0;
    VXUINT64 m_literalStart = 0;
    VXStreamPtr m_armour;
    VXStreamPtr m_sealedBody;
    // Where the compressed packet goes: the encrypting stream, the armour or the archive's own
    // stream.
    VXStreamPtr m_packets;
    VXStreamPtr m_compressedBody;
    VXCompressStreamPtr m_compressor;
    VXStreamPtr m_literal;
};

} // namespace

// Both arguments are ignored, for this writer has a single archive type and a fixed compression
// level.
CreateArchivePtr vxCreatePGPWriter(VX_ARCHIVE_TYPE, VXUINT32)
{
    return vxMake<PGPCreateArchive>();
}
