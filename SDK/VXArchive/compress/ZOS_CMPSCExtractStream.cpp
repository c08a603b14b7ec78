/*
 * Expands a CMPSC stream in two phases. The first `read` after a start finds the work area empty,
 * so it parses the six-byte header, loads the dictionary and sets up the expander. From then on
 * `read` lets the expander fill the caller's buffer, while the expander pulls its symbols through
 * `giveInput`. That callback must not throw, so a failure inside it is kept in m_callbackStatus
 * and raised once the expander has returned.
 */
#include "compress/ZOS_CMPSCExtractStream.h"

#include <Arcavel/VXInterrupt.h>

#include "codecs/Cmpsc.h"
#include "compress/DeflateExtractStream.h"
#include "streams/MemoryStream.h"

#include <Arcavel/ByteReader.h>
#include <Arcavel/ByteWriter.h>

#include <algorithm>
#include <array>

namespace {

constexpr VXUINT32 DICTIONARY_HEADER_SIZE = 6;
constexpr VXBYTE kVersion = 1;
constexpr VXBYTE DICT_EMBED = 0x80;
constexpr VXBYTE DICT_COMPRESS = 0x40;
constexpr VXBYTE kSymbolBitsMask = 0x0F;
constexpr unsigned kMinSymbolBits = 9;
constexpr unsigned kMaxSymbolBits = 13;

struct Header {
    unsigned symbolBits;
    bool isCompressed;
    VXUINT32 length;
};

Header parseHeader(VXBytes bytes)
{
    ByteReader reader(bytes, VX_E_COMPRESS_INIT);
    const VXBYTE version = reader.u8();
    const VXBYTE flags = reader.u8();
    // The braces evaluate from left to right, so the length is read after the flags. Flags of 0xCC
    // mean an embedded, deflated dictionary and 12-bit symbols.
    const Header header{flags & unsigned{kSymbolBitsMask}, (flags & DICT_COMPRESS) != 0, reader.u32le()};
    VX_RAISE_IF(version != kVersion, VX_E_COMPRESS_INIT, "m_header.version != 0x0001");
    VX_RAISE_IF(header.symbolBits < kMinSymbolBits || header.symbolBits > kMaxSymbolBits, VX_E_COMPRESS_INIT,
                "m_header.symsize < 9 || m_header.symsize > 13");
    // With the compression bit and the width masked out, exactly DICT_EMBED must be left: 0x8C
    // passes, 0x0C and 0x9C do not.
    VX_RAISE_IF(
        (flags & ~(DICT_COMPRESS | kSymbolBitsMask)) != DICT_EMBED, VX_E_COMPRESS_INIT,
        "m_header.flags & ~(Header::DICT_EMBED|Header::DICT_COMPRESS) || !(m_header.flags & Header::DICT_EMBED)");
    VX_RAISE_IF(header.length == 0, VX_E_COMPRESS_INIT, "m_header.length == 0");
    return header;
}

VXBuffer inflateDictionary(VXBytes stored, VXUINT32 size)
{
    const CompressStreamPtr inflater =
        DeflateExtractStream::create(MemoryStream::createForReading(stored), VX_COMPRESS_METHOD_DEFLATE, true);
    VXBuffer dictionary;
    // The spare byte exposes a dictionary that is too long: it reads as `size` + 1 instead of
    // being cut to fit.
    dictionary.allocate(size + 1);
    dictionary.resize(vxReadFully(inflater, dictionary.base(), dictionary.size()));
    VX_RAISE_IF(dictionary.size() != size, VX_E_COMPRESS_INIT,
                "cbRead != m_header.length || cbWritten != cbDictionary");
    return dictionary;
}

} // namespace

CompressStreamPtr ZOS_CMPSCExtractStream::create(VXStream* stream)
{
    return start<ZOS_CMPSCExtractStream>(stream, kNoLevel, 0);
}

VXUINT32 ZOS_CMPSCExtractStream::read(void* buffer, VXUINT32 size)
{
    VX_RAISE_IF(!m_pStream, VX_E_STREAM_CLOSED);
    VX_RAISE_IF(!buffer, VX_E_INVALID_PARAMETER, "!pBuffer");
    vxCheckInterrupt();
    if (m_workArea.isEmpty())
        startExpander();

    VXUINT32 produced = 0;
    const int result = vxzoscmpsc_read(m_workArea.base(), static_cast<LPBYTE>(buffer), size, &produced);
    // Comes before the look at `result`, so that a failure to read the input is reported as itself
    // and not as bad data.
    m_callbackStatus.raiseKept();
    VX_RAISE_IF(result < 0, VX_E_COMPRESS_BAD_DATA, "res < 0");
    m_normalBytes += produced;
    return produced;
}

void ZOS_CMPSCExtractStream::startExpander()
{
    std::array<VXBYTE, DICTIONARY_HEADER_SIZE> bytes;
    const Header header = parseHeader(std::span(bytes).first(readCompressed(bytes.data(), bytes.size())));
    m_dictionary = readStoredDictionary(header.length);
    // When deflated, `length` counts the stored bytes, and the expanded size follows from the
    // width: 12-bit symbols need 4096 entries.
    if (header.isCompressed)
        m_dictionary = inflateDictionary(m_dictionary, VX_CMPSC_ENTRY_SIZE << header.symbolBits);

    // Allocated only after the header and dictionary have been accepted, because `read` takes a
    // work area that is not empty as a sign that the expander is ready.
    m_workArea.allocate(vxGetZOSCMPSCBufferSize());
    vxzoscmpsc_init(giveInput, m_workArea.base(), this, header.symbolBits, m_dictionary);
}

/// Grows with the bytes that really arrive, since `length` is only a claim.
VXBuffer ZOS_CMPSCExtractStream::readStoredDictionary(VXUINT32 length)
{
    VXBuffer stored;
    while (stored.size() < length) {
        const VXUINT32 wanted = std::min(length - stored.size(), VX_COMPRESS_BUFFER_SIZE);
        VX_RAISE_IF(readCompressed(ByteWriter(stored).extend(wanted), wanted) != wanted, VX_E_COMPRESS_INIT,
                    "CompressStream::read(m_dictionary,m_header.length) != m_header.length");
    }
    return stored;
}

VXUINT32 ZOS_CMPSCExtractStream::giveInput(LPBYTE buffer, VXUINT32 size, void* context) noexcept
{
    auto& self = *static_cast<ZOS_CMPSCExtractStream*>(context);
    // Stays 0 if the read throws, so the expander is told that it got no bytes.
    VXUINT32 count = 0;
    self.m_callbackStatus.guard([&] { count = self.readCompressed(buffer, size); });
    return count;
}
