#include "pgp/PGPExtractArchive.h"

#include "core/ScopeExit.h"
#include "crypto/OpenPGPNumbers.h"
#include "engine/ArchiveProgress.h"
#include "engine/ItemRange.h"
#include "engine/single/SingleFileItem.h"
#include "engine/single/UnsizedItem.h"
#include "pgp/PGPCipher.h"
#include "pgp/PGPPacket.h"
#include "pgp/PGPSignatureCheck.h"
#include "streams/LineStream.h"

#include <Arcavel/VXArchiveContext.h>
#include <Arcavel/VXCertificateStore.h>
#include <Arcavel/VXCompressStream.h>
#include <Arcavel/VXCryptoAlg.h>
#include <Arcavel/VXCryptoKey.h>
#include <Arcavel/VXEncoding.h>
#include <Arcavel/VXKeyPair.h>
#include <Arcavel/VXListeners.h>
#include <Arcavel/VXSession.h>

#include <algorithm>
#include <exception>
#include <functional>

#include <strings.h>

#include <sys/stat.h>

namespace {

constexpr VXUINT32 kLineBufferSize = 4096;
/// Compressed and encrypted packets inside each other.
constexpr unsigned kMaxDepth = 8;
/// Each costs a key derivation, which the message chooses the cost of.
constexpr size_t kMaxPassphrasePackets = 16;

std::vector<VXBYTE> readBody(VXStream* packets, const PGPPacketHeader& header)
{
    constexpr VXUINT64 kMaxSmallPacket = 1 << 16;
    VX_RAISE_IF(header.partial || header.toTheEnd || header.length > kMaxSmallPacket, VX_E_ARCHIVE_INVALID_FORMAT,
                "oversized key packet");
    std::vector<VXBYTE> body(header.length);
    vxReadExactly(packets, body.data(), static_cast<VXUINT32>(body.size()), VX_E_ARCHIVE_INVALID_FORMAT);
    return body;
}

constexpr VXUINT32 kZlibChecksumSize = 4;

/// Whether what is left of `stream` holds anything but zeros, which pad a record.
bool hasOtherBytes(VXStream* stream)
{
    VXBYTE buffer[4096];
    bool other = false;
    while (const VXUINT32 read = stream->read(buffer, sizeof buffer))
        other = other || std::any_of(buffer, buffer + read, [](VXBYTE byte) { return byte != 0; });
    return other;
}

/// The body of a compressed packet, which takes back what the expander read beyond the end of its data: a packet
/// whose length runs to the end of the message holds whatever follows it, and that is looked at once it has ended.
/// Under an expander, a body that is cut short ends there, for the expander to hand out what it has expanded, and the
/// cut is told of after it.
class CompressedBody final : public PGPPassStream {
public:
    explicit CompressedBody(VXStream* body) : PGPPassStream(body, true) {}

    void endAtCut() { m_endsAtCut = true; }
    /// Whether the body ended at a cut.
    bool wasCut() const { return m_cut; }
    /// Whether the body was read to its end, which a packet that runs to the end of the message has wherever the
    /// message is cut.
    bool hasEnded() const { return m_ended; }

    VXUINT32 read(void* buffer, VXUINT32 size) override
    {
        VXUINT32 count = 0;
        if (m_givenBack != 0) {
            count = std::min(size, m_givenBack);
            std::copy_n(m_last.end() - m_givenBack, count, static_cast<VXBYTE*>(buffer));
            m_givenBack -= count;
        } else {
            count = readInner(buffer, size);
            m_last.insert(m_last.end(), static_cast<VXBYTE*>(buffer), static_cast<VXBYTE*>(buffer) + count);
            if (m_last.size() > kKept)
                m_last.erase(m_last.begin(), m_last.end() - kKept);
        }
        m_position += count;
        return count;
    }
    /// Goes back no further than the last 64 KiB read from the body, more than the expander takes in at once.
    VXUINT64 seek(VXINT64 offset, VX_SEEK_DIR origin, VXUINT32 segment) override
    {
        if (offset >= 0 || origin != VX_SEEK_DIR_CURRENT)
            return PGPPassStream::seek(offset, origin, segment);
        const VXUINT64 back = -static_cast<VXUINT64>(offset);
        VX_RAISE_IF(back > m_last.size() - m_givenBack, VX_E_STREAM_CANNOT_SEEK);
        m_givenBack += static_cast<VXUINT32>(back);
        return m_position -= back;
    }
    VXUINT32 getStat(VXStat* stat = nullptr) override { return PGPPassStream::getStat(stat) | VX_STREAM_SEEK; }

private:
    VXUINT32 readInner(void* buffer, VXUINT32 size)
    {
        if (m_cut)
            return 0;
        try {
            const VXUINT32 read = inner().read(buffer, size);
            m_ended = m_ended || (read == 0 && size != 0);
            return read;
        } catch (const VXException& failure) {
            if (!m_endsAtCut || failure.getStatus() != VX_E_COMPRESS_PREMATURE_END)
                throw;
            m_cut = true;
            return 0;
        }
    }

    static constexpr std::size_t kKept = 1 << 16;
    std::vector<VXBYTE> m_last;
    VXUINT32 m_givenBack = 0;
    bool m_endsAtCut = false;
    bool m_cut = false;
    bool m_ended = false;
};

/// The expanded data of a compressed packet. At their end, what is left of the packet's body beyond `skipped` bytes
/// (the checksum of zlib) is looked at: anything but zeros there follows the message.
class ExpandedStream final : public PGPPassStream {
public:
    ExpandedStream(VXStream* expanded, VXPtr<CompressedBody> body, VXUINT32 skipped)
        : PGPPassStream(expanded, true), m_body(std::move(body)), m_skipped(skipped)
    {
        m_body->endAtCut();
    }

    VXUINT32 read(void* buffer, VXUINT32 size) override
    {
        const VXUINT32 read = readExpanded(buffer, size);
        m_position += read;
        if (read == 0 && size != 0 && !m_bodyEnded) {
            m_bodyEnded = true;
            VXBYTE checksum[kZlibChecksumSize];
            m_trailing = vxReadFully(m_body, checksum, m_skipped) == m_skipped && hasOtherBytes(m_body);
            // The expanded data are whole, but what should follow them in the packet is not.
            VX_RAISE_IF(m_body->wasCut(), VX_E_COMPRESS_PREMATURE_END, "cut compressed packet");
        }
        return read;
    }
    /// Whether the end was reached and anything but zeros followed it.
    bool endedOnOtherBytes() const { return m_trailing; }

private:
    /// Where the body was cut short, or ended before the data did, the expander's complaint about its input is that
    /// cut: an expander asks for more only once all that it had was sound. What it expanded before came out first.
    VXUINT32 readExpanded(void* buffer, VXUINT32 size)
    {
        try {
            return inner().read(buffer, size);
        } catch (const VXException&) {
            if (!m_body->wasCut() && !m_body->hasEnded())
                throw;
            vxRaise(VX_E_COMPRESS_PREMATURE_END, "cut compressed packet");
        }
    }

    const VXPtr<CompressedBody> m_body;
    const VXUINT32 m_skipped;
    bool m_bodyEnded = false;
    bool m_trailing = false;
};

/// How a pass that only looks at the data takes a cut in them.
enum class CutData {
    fails,
    /// The files of a tar before the cut are still whole, and the pass that reads them tells of the cut. The
    /// listeners have heard of the signatures, which the cut leaves unchecked, already.
    isToldLater,
};

/// Reads `content` to its end for its checks and its size alone, which it returns. Bytes after the message are told of
/// when it is read for its files.
VXUINT64 readThrough(VXStream* content, CutData cut = CutData::fails)
{
    VXUINT64 size = 0;
    try {
        content->copyTo(nullptr, VX_COPY_ALL, &size);
    } catch (const VXException& failure) {
        const bool toldLater = failure.getStatus() == VX_E_COMPRESS_TRAILING_DATA ||
                               (cut == CutData::isToldLater && failure.getStatus() == VX_E_COMPRESS_PREMATURE_END);
        if (!toldLater)
            throw;
        size = content->tell();
    }
    return size;
}

/// The first `size` bytes of `content`, or all of them if it holds fewer, also where other bytes follow its end or it
/// is cut short.
std::vector<VXBYTE> readStart(VXStream* content, VXUINT32 size)
{
    std::vector<VXBYTE> start(size);
    VXUINT32 filled = 0;
    try {
        while (filled < size) {
            const VXUINT32 read = content->read(start.data() + filled, size - filled);
            if (read == 0)
                break;
            filled += read;
        }
    } catch (const VXException& failure) {
        // Either is told of when the content is read for its files.
        if (failure.getStatus() != VX_E_COMPRESS_TRAILING_DATA && failure.getStatus() != VX_E_COMPRESS_PREMATURE_END)
            throw;
    }
    start.resize(filled);
    return start;
}

/// Hands out the literal data, and at their end reads the packets around them to their ends, so that their checks
/// are made: signatures, modification codes, and the armour's checksum. Bytes after the last packet, of the binary
/// message `message` or inside the armour, that begin no packet then raise VX_E_COMPRESS_TRAILING_DATA, once all
/// checks have passed, and again at every read after, as a decompressor does. A message cut short raises
/// VX_E_COMPRESS_PREMATURE_END after the data that came before the cut.
class LiteralStream final : public PGPPassStream {
public:
    LiteralStream(VXStream* data, std::vector<VXStreamPtr> outer, VXStreamPtr armour, VXStreamPtr message,
                  std::shared_ptr<PGPSignatureCheck> signatures)
        : PGPPassStream(data, true), m_outer(std::move(outer)), m_armour(std::move(armour)),
          m_message(std::move(message)), m_signatures(std::move(signatures))
    {}

    /// A failure is raised again at every read after it: the streams below need not know how to go on after one.
    VXUINT32 read(void* buffer, VXUINT32 size) override
    {
        if (m_failure)
            std::rethrow_exception(m_failure);
        try {
            return readChecked(buffer, size);
        } catch (const VXException& failure) {
            // No signature vouches for data that were cut, wherever the cut is.
            if (failure.getStatus() == VX_E_COMPRESS_PREMATURE_END)
                m_signatures->cutShort();
            m_failure = std::current_exception();
            throw;
        }
    }

private:
    VXUINT32 readChecked(void* buffer, VXUINT32 size)
    {
        const VXUINT32 read = m_finished ? 0 : inner().read(buffer, size);
        if (read == 0 && !m_finished) {
            m_finished = true;
            m_signatures->finish();
            m_trailing = m_signatures->endedOnOtherBytes();
            for (auto layer = m_outer.rbegin(); layer != m_outer.rend(); ++layer) {
                (*layer)->copyTo(nullptr);
                if (const auto* expanded = dynamic_cast<const ExpandedStream*>(layer->get()))
                    m_trailing = expanded->endedOnOtherBytes() || m_trailing;
            }
            if (m_armour) {
                m_trailing = hasOtherBytes(m_armour) || m_trailing;
                m_armour->close();
            }
            m_trailing = (m_message && hasOtherBytes(m_message)) || m_trailing;
        }
        VX_RAISE_IF(read == 0 && m_trailing, VX_E_COMPRESS_TRAILING_DATA, "bytes after the last packet");
        m_position += read;
        return read;
    }

    std::vector<VXStreamPtr> m_outer;
    VXStreamPtr m_armour;
    VXStreamPtr m_message;
    std::shared_ptr<PGPSignatureCheck> m_signatures;
    bool m_finished = false;
    bool m_trailing = false;
    std::exception_ptr m_failure;
};

/// Gives back the bytes that were read to look at them.
class ReplayStream final : public PGPPassStream {
public:
    ReplayStream(VXStream* stream, std::vector<VXBYTE> first) : PGPPassStream(stream, true), m_first(std::move(first))
    {}

    VXUINT32 read(void* buffer, VXUINT32 size) override
    {
        const auto replayed = static_cast<VXUINT32>(std::min<size_t>(size, m_first.size() - m_replayed));
        std::copy_n(m_first.data() + m_replayed, replayed, static_cast<VXBYTE*>(buffer));
        m_replayed += replayed;
        // The stream below may raise, as at the end of data that are followed by others, which would lose these.
        return replayed != 0 ? replayed : inner().read(buffer, size);
    }
    VXUINT64 tell() override { return inner().tell() - (m_first.size() - m_replayed); }
    VXUINT32 getStat(VXStat* stat = nullptr) override { return PGPPassStream::getStat(stat) & ~VX_STREAM_EOF; }

private:
    const std::vector<VXBYTE> m_first;
    size_t m_replayed = 0;
};

/// Literal data that start again from the beginning when asked to, by opening the message once more.
class RewindableStream final : public PGPPassStream {
public:
    using Opener = std::function<VXStreamPtr()>;

    explicit RewindableStream(Opener open) : PGPPassStream(open(), true), m_open(std::move(open)) {}

    VXUINT32 read(void* buffer, VXUINT32 size) override
    {
        const VXUINT32 read = inner().read(buffer, size);
        m_position += read;
        return read;
    }
    VXUINT64 seek(VXINT64 offset, VX_SEEK_DIR origin, VXUINT32) override
    {
        if (offset == 0 && origin == VX_SEEK_DIR_BEGIN) {
            m_pStream = m_open();
            m_position = 0;
        }
        VX_RAISE_IF(offset != 0 || origin == VX_SEEK_DIR_END, VX_E_STREAM_CANNOT_SEEK);
        return m_position;
    }
    VXUINT32 getStat(VXStat* stat = nullptr) override { return PGPPassStream::getStat(stat) | VX_STREAM_REWIND; }

private:
    const Opener m_open;
};

/// The data of a message that was read without its session key.
class SealedStream final : public PGPPassStream {
public:
    explicit SealedStream(VXStream* body) : PGPPassStream(body, true) {}

    VXUINT32 read(void*, VXUINT32) override { vxRaise(VX_S_NEED_PASSWORD, "the message was read undecrypted"); }
};

/// The content of a message as another reader reads it; it leads that reader's questions about the message to the
/// message's reader.
class MessageContentStream final : public PGPPassStream {
public:
    MessageContentStream(VXStream* content, VXOpenPGPArchive* message)
        : PGPPassStream(content, true), m_message(message)
    {}

    VXUINT32 read(void* buffer, VXUINT32 size) override { return inner().read(buffer, size); }
    VXUINT64 seek(VXINT64 offset, VX_SEEK_DIR origin, VXUINT32 segment) override
    {
        return inner().seek(offset, origin, segment);
    }
    VXUINT64 tell() override { return inner().tell(); }
    VXUINT32 getStat(VXStat* stat = nullptr) override { return inner().getStat(stat); }
    void* getInterface(VXUINT32 id) override
    {
        return id == VXOpenPGPArchive::kInterfaceId ? m_message.get() : PGPPassStream::getInterface(id);
    }

private:
    const VXPtr<VXOpenPGPArchive> m_message;
};

bool isTarName(const VXString& name)
{
    const std::string narrow = vxNarrow(name);
    return narrow.size() > 4 && strcasecmp(narrow.c_str() + narrow.size() - 4, ".tar") == 0;
}

VXStreamPtr openArmour(VXStream* text)
{
    const VXStreamPtr lines = LineStream::create(text, VX_LINE_TRIM | VX_LINE_BLANK_BEFORE_BASE64, kLineBufferSize);
    char buffer[kLineBufferSize];
    for (;;) {
        const VXUINT32 size = lines->read(buffer, sizeof buffer);
        VX_RAISE_IF(size == 0 && (lines->getStat() & VX_STREAM_EOF), VX_E_ARCHIVE_INVALID_FORMAT, "no armour");
        if (std::string_view(buffer, size) == PGP_ARMOUR_BEGIN_LINE)
            break;
    }
    // The header lines end with an empty one.
    while (lines->read(buffer, sizeof buffer) != 0) {
    }
    VX_RAISE_IF(lines->getStat() & VX_STREAM_EOF, VX_E_ARCHIVE_INVALID_FORMAT, "armour without data");
    return vxCreateDecodeStream(lines, VX_ENCODE_ARMOR, kLineBufferSize);
}

VXStreamPtr openCompressed(VXSession* session, VXStream* packet)
{
    const VXPtr<CompressedBody> body = vxMake<CompressedBody>(packet);
    VXBYTE algorithm = 0;
    vxReadExactly(body, &algorithm, 1, VX_E_ARCHIVE_INVALID_FORMAT);
    VXUINT32 skipped = 0;
    switch (algorithm) {
    case PGP_UNCOMPRESSED:
        return body;
    case PGP_ZLIB: {
        // The zlib header; its checksum at the end is passed over, for the data are checked otherwise.
        VXBYTE header[2];
        vxReadExactly(body, header, sizeof header, VX_E_ARCHIVE_INVALID_FORMAT);
        skipped = kZlibChecksumSize;
        [[fallthrough]];
    }
    case PGP_ZIP:
        return vxMake<ExpandedStream>(
            vxCreateCompressStreamEx(session, body, false, VX_COMPRESS_METHOD_DEFLATE, 0, VX_COMPRESS_OPTION_STREAMING),
            body, skipped);
    case PGP_BZIP2:
        // It stops at the end of its stream and gives back what it read beyond.
        return vxMake<ExpandedStream>(vxCreateCompressStreamEx(session, body, false, VX_COMPRESS_METHOD_BZIP2, 0,
                                                               VX_COMPRESS_OPTION_SINGLE_STREAM),
                                      body, 0);
    default:
        vxRaise(VX_E_ZIP_UNSUPPORTED_METHOD, "unknown OpenPGP compression");
    }
}

} // namespace

struct PGPExtractArchive::Literal {
    bool isText = false;
    std::string name;
    VXUINT32 time = 0;
    bool encrypted = false;
    /// Encrypted, and read without the session key: nothing of the literal data is known.
    bool sealed = false;
    /// Inside a compressed packet: their size is known only once they are all expanded.
    bool compressed = false;
};

ExtractArchivePtr vxCreatePGPReader(VXSession*, VX_ARCHIVE_TYPE)
{
    return vxMake<PGPExtractArchive>();
}

VXUINT32 PGPExtractArchive::readItem(VXArchiveContext* context, VXStream* archive, VXPtr<BaseArchiveItem>& item)
{
    const VXUINT64 start = archive->tell();
    Literal literal;
    const VXStreamPtr data = openMessage(context, archive, literal);

    const VXStat file = vxStatOfArchiveFile(archive);
    const auto message = vxMake<PGPMessageItem>();
    message->setEncryption(literal.encrypted ? m_encryption.get() : nullptr);
    item = message;
    const VXString stored(literal.name);
    m_namesNoFile = stored.isEmpty();
    m_namesTar = !m_namesNoFile && isTarName(vxTrimStoredName(stored));
    m_sealed = literal.sealed;
    // The stored name is taken when asked for, and for a message without a file name of its own, such as a pipe.
    const bool asked = m_pOptions && (m_pOptions->getFlags() & VX_ARCHIVE_OPTION_USE_PGP_NAME);
    const bool useStored = !m_namesNoFile && (asked || file.getName().isEmpty());
    item->setName(useStored ? vxTrimStoredName(stored)
                            : vxDeriveItemName(file.getName(), {L".pgp", L".gpg", L".asc"}, {}));
    item->setStreamPosition(start, 0, VX_ITEM_POSITION_DATA);
    // A message keeps no mode; the file's own stands in, as for gzip.
    item->setAttributes(file.has(VX_STAT_ATTRIBUTES) ? file.getAttributes() : vxAttributesOfMode(DEFFILEMODE));
    item->setFlags((literal.isText ? VX_ITEM_FLAG_TEXT : 0) | (literal.encrypted ? VX_ITEM_FLAG_ENCRYPT : 0), 0);
    if (literal.time != 0)
        item->setDate(VXDate(static_cast<VXUINT64>(literal.time)), VX_DATE_MODIFY);
    else if (file.has(VX_STAT_MODIFY_DATE))
        item->setDate(file.getModifyDate(), VX_DATE_MODIFY);

    if (hasFlag(VX_ARCHIVE_FLAG_SEQUENTIAL) || literal.sealed) {
        m_unreadData = data;
    } else if (literal.compressed) {
        // A listing must not cost what expanding the data does, which may be without bound: the size stays unknown
        // until the data are read, as for a bzip2 file, and the checks are made then.
        item->setCompressSize(file.getSize());
    } else {
        item->setSize(readThrough(data));
        item->setCompressSize(file.getSize());
    }
    return VX_S_OK;
}

VXStreamPtr PGPExtractArchive::openData(VXStream* archive)
{
    if (m_unreadData)
        return std::move(m_unreadData);
    Literal literal;
    return openMessage(nullptr, archive, literal);
}

VXStreamPtr PGPExtractArchive::openMessage(VXArchiveContext* context, VXStream* archive, Literal& literal)
{
    m_passphraseKeys.clear();
    m_recipientKeys.clear();
    vxForgetPGPSessionKeys(context, this);
    m_signatures = std::make_shared<PGPSignatureCheck>(m_pSession);
    m_signatures->setListeners(m_signatureListeners);
    std::vector<VXBYTE> first(1);
    VX_RAISE_IF(archive->read(first.data(), 1) != 1, VX_E_ARCHIVE_INVALID_FORMAT, "empty message");
    const bool isBinary = first[0] & PGP_PACKET_BIT;
    const VXStreamPtr source = vxMake<ReplayStream>(archive, std::move(first));
    const VXStreamPtr armour = isBinary ? VXStreamPtr() : openArmour(source);
    std::vector<VXStreamPtr> outer;
    VXStreamPtr data;
    try {
        data = readPackets(context, armour ? armour : source, 0, literal, outer);
    } catch (const VXException& failure) {
        // Nothing of a message cut before its data is left to keep.
        if (failure.getStatus() != VX_E_COMPRESS_PREMATURE_END)
            throw;
        vxRaise(VX_E_ARCHIVE_INVALID_FORMAT, "a message cut before its data");
    }
    return vxMake<LiteralStream>(data, std::move(outer), armour, armour ? VXStreamPtr() : source, m_signatures);
}

VXStreamPtr PGPExtractArchive::readPackets(VXArchiveContext* context, VXStream* packets, unsigned depth,
                                           Literal& literal, std::vector<VXStreamPtr>& outer)
{
    VX_RAISE_IF(depth > kMaxDepth, VX_E_ARCHIVE_INVALID_FORMAT, "packets nested too deeply");
    while (const std::optional<PGPPacketHeader> header = vxReadPGPPacketHeader(*packets)) {
        switch (header->tag) {
        case PGP_TAG_PASSPHRASE_SESSION:
            addPassphraseKey(context, readBody(packets, *header));
            break;
        case PGP_TAG_PUBLIC_KEY_SESSION:
            addRecipientKey(context, readBody(packets, *header));
            break;
        case PGP_TAG_ENCRYPTED:
        case PGP_TAG_PROTECTED: {
            const bool isProtected = header->tag == PGP_TAG_PROTECTED;
            const VXStreamPtr body = vxMake<PGPBodyReader>(packets, *header);
            if (isProtected) {
                VXBYTE version = 0;
                vxReadExactly(body, &version, 1, VX_E_ARCHIVE_INVALID_FORMAT);
                VX_RAISE_IF(version != PGP_PROTECTED_DATA_VERSION, VX_E_ARCHIVE_INVALID_FORMAT,
                            "protected data version");
            }
            const VXStreamPtr plain = openEncrypted(context, body, isProtected);
            literal.encrypted = true;
            if (!plain) {
                literal.sealed = true;
                return vxMake<SealedStream>(body);
            }
            if (!isProtected)
                m_signatures->setUnprotected();
            outer.push_back(plain);
            return readPackets(context, plain, depth + 1, literal, outer);
        }
        case PGP_TAG_COMPRESSED: {
            const VXStreamPtr expanded = openCompressed(m_pSession, vxMake<PGPBodyReader>(packets, *header));
            literal.compressed = true;
            outer.push_back(expanded);
            return readPackets(context, expanded, depth + 1, literal, outer);
        }
        case PGP_TAG_LITERAL: {
            const VXStreamPtr body = vxMake<PGPBodyReader>(packets, *header);
            readLiteralHeader(body, literal);
            return m_signatures->signedData(body, packets);
        }
        case PGP_TAG_MARKER:
            vxMake<PGPBodyReader>(packets, *header)->skipRest();
            break;
        case PGP_TAG_ONE_PASS_SIGNATURE:
        case PGP_TAG_SIGNATURE:
            m_signatures->addPacket(packets, *header);
            break;
        default:
            vxRaise(VX_E_ARCHIVE_INVALID_FORMAT, "unexpected OpenPGP packet");
        }
    }
    vxRaise(VX_E_ARCHIVE_INVALID_FORMAT, "message without literal data");
}

void PGPExtractArchive::addPassphraseKey(VXArchiveContext* context, const std::vector<VXBYTE>& body)
{
    ByteReader in(body, VX_E_ARCHIVE_INVALID_FORMAT);
    VX_RAISE_IF(in.u8() != PGP_PASSPHRASE_PACKET_VERSION, VX_E_ARCHIVE_INVALID_FORMAT, "passphrase packet version");
    PassphraseKey key;
    key.cipher = in.u8();
    const size_t specifierStart = in.position();
    PGPStringToKey::read(in);
    key.specifier = VXBuffer(VXBytes(body).subspan(specifierStart, in.position() - specifierStart));
    key.sealedKey = VXBuffer(in.bytes(in.remaining()));
    if (m_passphraseKeys.size() < kMaxPassphrasePackets)
        m_passphraseKeys.push_back(std::move(key));
    vxKeepPGPPassphrasePacket(context, this, body);
}

void PGPExtractArchive::addRecipientKey(VXArchiveContext* context, const std::vector<VXBYTE>& body)
{
    // Each one may cost a private-key operation, so a message cannot make us try without end.
    if (m_recipientKeys.size() < kMaxPassphrasePackets)
        m_recipientKeys.emplace_back(VXBytes(body));
    vxReportPGPRecipientPacket(context, this, body);
}

void PGPExtractArchive::readLiteralHeader(VXStream* body, Literal& literal)
{
    VXBYTE fields[2];
    vxReadExactly(body, fields, sizeof fields, VX_E_ARCHIVE_INVALID_FORMAT);
    literal.isText = fields[0] == 't' || fields[0] == 'u';
    literal.name.resize(fields[1]);
    vxReadExactly(body, literal.name.data(), fields[1], VX_E_ARCHIVE_INVALID_FORMAT);
    VXBYTE time[4];
    vxReadExactly(body, time, sizeof time, VX_E_ARCHIVE_INVALID_FORMAT);
    literal.time = ByteReader(time).u32be();
}

VXStreamPtr PGPExtractArchive::openEncrypted(VXArchiveContext* context, VXStream* body, bool isProtected)
{
    // The prefix is as long as a block plus 2, and the block size depends on the key that opens it.
    std::vector<VXBYTE> prefix;
    const auto prefixFor = [&](VXBYTE cipher) -> VXBytes {
        const VXUINT32 size = vxPGPBlockSize(cipher) + 2;
        while (prefix.size() < size) {
            VXBYTE byte = 0;
            vxReadExactly(body, &byte, 1, VX_E_ARCHIVE_INVALID_FORMAT);
            prefix.push_back(byte);
        }
        return VXBytes(prefix).first(size);
    };
    // A wrong passphrase can make a session key for any cipher.
    const auto keyOpens = [&](const SessionKey& key) {
        return vxIsPGPCipher(key.cipher) &&
               vxPGPKeyOpens(m_pSession, key.cipher, key.key.bytes(), prefixFor(key.cipher));
    };

    if (!m_key || !keyOpens(*m_key))
        m_key = keyFromSecretKeys(keyOpens);
    if (!m_key && maySkipDecryption(context)) {
        noteProtection(context);
        return {};
    }
    if (!m_key)
        m_key = keyFromPassphrase(context, keyOpens);
    noteProtection(context);
    return vxMake<PGPDecryptStream>(m_pSession, body, m_key->cipher, m_key->key.bytes(), prefixFor(m_key->cipher),
                                    isProtected);
}

PGPExtractArchive::SessionKey PGPExtractArchive::keyFromPassphrase(VXArchiveContext* context,
                                                                   const std::function<bool(const SessionKey&)>& opens)
{
    VXPasswordListener* listener = context ? context->getPasswordListener().get() : nullptr;
    VX_RAISE_IF(m_passphraseKeys.empty() && !m_recipientKeys.empty(), VX_S_NEED_RECIPIENTS,
                "none of the secret keys opens the message");
    // No passphrase can open data under a cipher that is not ours, so nobody is asked for one.
    VX_RAISE_IF(
        m_recipientKeys.empty() && !m_passphraseKeys.empty() &&
            std::ranges::none_of(m_passphraseKeys, [](const PassphraseKey& key) { return vxIsPGPCipher(key.cipher); }),
        VX_E_CRYPTO_NO_ALGORITHM, "the message's cipher is not supported");
    VX_RAISE_IF(!listener || m_passphraseKeys.empty(), VX_S_NEED_PASSWORD);
    VXStat stat;
    getStat(&stat);
    for (VXUINT32 retry = 0;; ++retry) {
        VXSimpleSecureBuffer passphrase;
        const VXUINT32 kind = VXUINT32{VX_ENCRYPT_METHOD_AES256} << 16 | VX_ENCRYPT_FLAG_PASSWORD;
        const VXUINT32 answer = vxCheckAbort(listener->onNeedPassword(
            this, stat, VX_PASSWORD_FOR_DECRYPT | VX_PASSWORD_FOR_ARCHIVE, kind, retry, passphrase, nullptr));
        VX_RAISE_IF(answer != VX_S_OK, VX_S_NEED_PASSWORD);
        passphrase.resize(std::ranges::find(passphrase, 0) - passphrase.begin());
        for (const PassphraseKey& sealed : m_passphraseKeys) {
            if (std::optional<SessionKey> key = keyFrom(sealed, passphrase.bytes()); key && opens(*key))
                return std::move(*key);
        }
    }
}

bool PGPExtractArchive::maySkipDecryption(VXArchiveContext* context) const
{
    return context && !context->getPasswordListener() && !(m_pSession && m_pSession->getKeyPasswordListener());
}

void PGPExtractArchive::noteProtection(VXArchiveContext* context)
{
    m_protection = {};
    m_protection.hasPassphrase = !m_passphraseKeys.empty();
    m_protection.hasRecipients = !m_recipientKeys.empty();
    if (m_key) {
        m_protection.cipher = m_key->cipher;
        if (m_key->opener)
            m_protection.keys.push_back(m_key->opener);
        vxKeepPGPSessionKey(context, this, m_key->cipher, m_key->key.bytes());
    } else {
        // A passphrase packet without a sealed key names the data's own cipher.
        const auto named =
            std::ranges::find_if(m_passphraseKeys, [](const PassphraseKey& key) { return key.sealedKey.size() == 0; });
        if (named != m_passphraseKeys.end())
            m_protection.cipher = named->cipher;
    }
    m_encryption = m_protection.information(m_pSession);
    if (context)
        vxSetSecurityInformation(context, this, nullptr, m_encryption, nullptr, false, false);
}

std::optional<PGPExtractArchive::SessionKey>
PGPExtractArchive::keyFromSecretKeys(const std::function<bool(const SessionKey&)>& opens) const
{
    if (m_recipientKeys.empty() || !m_pSession)
        return std::nullopt;
    const VXCertificateStorePtr store = m_pSession->createStore(VX_STORE_MY | VX_STORE_OPENPGP, nullptr);
    const VXCertificateList keys =
        store ? store->getCertificates(VX_CERTS_OPENPGP | VX_CERTS_WITH_PRIVATE_KEY) : VXCertificateList();
    for (const VXCertificatePtr& secretKey : keys) {
        for (const VXBuffer& body : m_recipientKeys) {
            VXCryptoKeyPtr opened;
            try {
                opened = secretKey->getKeyPair().importKey(m_pSession, body.bytes(), VXKeyPair::IMPORT_EXPORT_PGP);
            } catch (const VXException& failure) {
                // A packet for another key, or a passphrase not given, leaves the other keys to try.
                if (failure.getStatus() == VX_E_OUT_OF_MEMORY || failure.getStatus() == VX_E_ABORT)
                    throw;
                continue;
            }
            if (!opened)
                continue;
            SessionKey key{vxCALG2PGPCrypt(opened->getAlgorithm()->id()), {}, secretKey};
            key.key.appendData(opened->getKeyData());
            if (opens(key))
                return key;
        }
    }
    return std::nullopt;
}

std::optional<PGPExtractArchive::SessionKey> PGPExtractArchive::keyFrom(const PassphraseKey& sealed,
                                                                        VXBytes passphrase) const
{
    if (!vxIsPGPCipher(sealed.cipher))
        return std::nullopt;
    ByteReader in(sealed.specifier.bytes(), VX_E_ARCHIVE_INVALID_FORMAT);
    const PGPStringToKey s2k = PGPStringToKey::read(in);
    SessionKey key{sealed.cipher, s2k.deriveKey(m_pSession, passphrase, vxPGPKeySize(sealed.cipher))};
    if (sealed.sealedKey.size() == 0)
        return key;
    // The passphrase's key encrypts the session key, after the number of its cipher.
    const VXSimpleSecureBuffer opened =
        vxPGPOpenSessionKey(m_pSession, sealed.cipher, key.key.bytes(), sealed.sealedKey.bytes());
    SessionKey session{opened.data()[0], {}};
    session.key.appendData(opened.bytes().subspan(1));
    if (!vxIsPGPCipher(session.cipher) || session.key.size() != vxPGPKeySize(session.cipher))
        return std::nullopt;
    return session;
}

VXStreamPtr PGPExtractArchive::openTarInside(VXArchiveContext* context)
{
    const VXStreamPtr archive = getSourceStream();
    VXStreamPtr content;
    if (hasFlag(VX_ARCHIVE_FLAG_SEQUENTIAL)) {
        const bool canGoBack = archive->getStat() & VX_STREAM_SEEK;
        const VXUINT64 messageStart = canGoBack ? archive->tell() : 0;
        VXPtr<BaseArchiveItem> item;
        readItem(context, archive, item);
        if (m_sealed) {
            m_pRootFolder->addItem(item, VX_INSERT_ONLY_ITEM);
            return {};
        }
        std::vector<VXBYTE> start = readStart(m_unreadData, VX_TAR_HEADER_SIZE);
        const bool isTar = (m_namesNoFile || m_namesTar) && vxIsTarHeader(start);
        m_unreadData = vxMake<ReplayStream>(m_unreadData, std::move(start));
        if (!isTar) {
            m_pRootFolder->addItem(item, VX_INSERT_ONLY_ITEM);
            return {};
        }
        content = std::move(m_unreadData);
        m_signatures->setListeners({context, this, nullptr});
        if (canGoBack) {
            // A file can be read twice, so that no file of the tar is handed out before its signatures are judged.
            readThrough(content, CutData::isToldLater);
            archive->seek(static_cast<VXINT64>(messageStart), VX_SEEK_DIR_BEGIN);
            readItem(context, archive, item);
            content = std::move(m_unreadData);
        } else {
            m_signatures->reportIfUnsigned();
            m_signatures->reportIfDue();
        }
    } else {
        VXArchiveItem* item = *ItemRange::tree(this, VX_ITEM_FLAG_NON_FOLDER).begin();
        if (!item || m_sealed || !(m_namesNoFile || m_namesTar))
            return {};
        const VXUINT64 start = item->getStreamOffset(VX_ITEM_POSITION_DATA);
        const VXPtr<PGPExtractArchive> self(this);
        const auto open = [self, archive, start] {
            archive->seek(static_cast<VXINT64>(start), VX_SEEK_DIR_BEGIN);
            Literal literal;
            return self->openMessage(nullptr, archive, literal);
        };
        content = vxMake<RewindableStream>(open);
        if (!vxIsTarHeader(readStart(content, VX_TAR_HEADER_SIZE)))
            return {};
        checkSignaturesFirst(context, content);
    }
    return vxMake<MessageContentStream>(content, this);
}

VXUINT64 PGPExtractArchive::extractVerify(VXArchiveContext* context, VXArchiveItem* item, VXStream* source,
                                          VXStream* target)
{
    m_signatures->setListeners({context, this, item});
    m_signatures->reportIfUnsigned();
    VX_RAISE_IF(!item, VX_E_INVALID_PARAMETER, "pItem == __null");
    const VXStreamPtr output = prepareExtractTarget(context, item, target, extractFlagsOf(source));
    VXUINT64 read = 0;
    VXUINT64 written = 0;
    const VXUINT32 status =
        source ? copyKeeping(context, source, output, {VX_E_COMPRESS_TRAILING_DATA}, read, written) : VX_S_OK;
    finishExtractTarget(output);
    if (auto* update = vx_qi<VXArchiveItemUpdate>(item); update && !(item->getUsageMask() & VX_STAT_SIZE))
        update->setSize(output ? written : read);
    // Data that were looked at when the message was opened may have ended already.
    m_signatures->reportIfDue();
    if (status != VX_S_OK)
        vxReportTrailingData(ArchiveProgress(context, this), item, item->getPath());
    return written;
}

void PGPExtractArchive::clearContext(VXArchiveContext* context)
{
    vxClearPGPReaderState(context, this);
}

void* PGPExtractArchive::getInterface(VXUINT32 id)
{
    if (id == VXOpenPGPArchive::kInterfaceId)
        return static_cast<VXOpenPGPArchive*>(this);
    if (id == VXEncryptionInformation::kInterfaceId)
        return m_encryption.get();
    return SingleFileReader::getInterface(id);
}

void PGPExtractArchive::checkSignaturesFirst(VXArchiveContext* context, VXStream* content)
{
    // The tar reader hands out files before the end of the data, so the listeners hear of the signatures first.
    m_signatureListeners = {context, this, nullptr};
    const ScopeExit forget([this] { m_signatureListeners = {}; });
    content->seek(0, VX_SEEK_DIR_BEGIN);
    readThrough(content, CutData::isToldLater);
    m_signatureListeners = {};
    content->seek(0, VX_SEEK_DIR_BEGIN);
}

VXStreamPtr vxOpenTarInMessage(ExtractArchive* message, VXArchiveContext* context)
{
    auto* reader = dynamic_cast<PGPExtractArchive*>(message);
    return reader ? reader->openTarInside(context) : VXStreamPtr();
}
