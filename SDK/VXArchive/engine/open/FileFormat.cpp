/*
 * Decides which archive type a file or a block of bytes has. `getFormat` runs the check that the
 * name suggests, then the general ones until one matches, and lastly lets the name turn a
 * compressed type into its tar form. The checks share one stream, so each goes to the position it
 * needs; several work on a cached copy of the start. The ZIP check also leaves behind the summary
 * from which `vxDetectArchiveFileEx2` fills its flags and encryption results.
 * `vxDetectArchiveStart` has no name to use and unpacks the first block instead.
 */
#include "engine/open/FileFormat.h"

#include "engine/open/ArchiveFormats.h"
#include "streams/LineStream.h"
#include "streams/MemoryStream.h"

#include <Arcavel/VXArchiveFactory.h>
#include <Arcavel/VXArchiveFormats.h>
#include <Arcavel/VXFileName.h>
#include <Arcavel/VXFileStream.h>
#include <Arcavel/VXStreamFactory.h>

#include <algorithm>

#include <strings.h>

using namespace std::string_view_literals;

namespace {

// Markers that are searched for in the cached start are missed beyond this size. It must not be
// less than the two tar blocks that `holdsOnlyZeroBlocks` demands of that start.
constexpr VXUINT32 kHeaderSize = 2048;

// Compared with a name that is already in lower case, so a key with a capital letter would not
// match.
constexpr std::pair<std::wstring_view, VX_ARCHIVE_TYPE> kExtensions[] = {
    {L"7z", VX_ARCHIVE_TYPE_7ZIP},  {L"arj", VX_ARCHIVE_TYPE_ARJ},     {L"asc", VX_ARCHIVE_TYPE_OPENPGP},
    {L"bz", VX_ARCHIVE_TYPE_BZIP2}, {L"bz2", VX_ARCHIVE_TYPE_BZIP2},   {L"cab", VX_ARCHIVE_TYPE_CAB},
    {L"cdr", VX_ARCHIVE_TYPE_ISO},  {L"ear", VX_ARCHIVE_TYPE_ZIP},     {L"gpg", VX_ARCHIVE_TYPE_OPENPGP},
    {L"gz", VX_ARCHIVE_TYPE_GZIP},  {L"hqx", VX_ARCHIVE_TYPE_HQX},     {L"img", VX_ARCHIVE_TYPE_ISO},
    {L"iso", VX_ARCHIVE_TYPE_ISO},  {L"jar", VX_ARCHIVE_TYPE_ZIP},     {L"lha", VX_ARCHIVE_TYPE_LZH},
    {L"lzh", VX_ARCHIVE_TYPE_LZH},  {L"pgp", VX_ARCHIVE_TYPE_OPENPGP}, {L"rar", VX_ARCHIVE_TYPE_RAR},
    {L"tar", VX_ARCHIVE_TYPE_TAR},  {L"tbz", VX_ARCHIVE_TYPE_TBZ},     {L"tgz", VX_ARCHIVE_TYPE_TGZ},
    {L"uue", VX_ARCHIVE_TYPE_UUE},  {L"war", VX_ARCHIVE_TYPE_ZIP},     {L"xxe", VX_ARCHIVE_TYPE_XXE},
    {L"z", VX_ARCHIVE_TYPE_Z},      {L"zip", VX_ARCHIVE_TYPE_ZIP},     {L"zipx", VX_ARCHIVE_TYPE_ZIP},
};

constexpr std::string_view kCabinetMagic = "MSCF";

/// A format that is known by its first bytes, in a file of at least `minSize` bytes.
struct Magic {
    std::string_view bytes;
    size_t minSize;
    VX_ARCHIVE_TYPE type;
};

// Each string is taken up to its first NUL. A magic that contains one would need the `sv` suffix,
// as `kCabinetStart` has.
constexpr Magic kMagics[] = {
    {"\x60\xEA", 3, VX_ARCHIVE_TYPE_ARJ},
    {"\x1F\x8B", 3, VX_ARCHIVE_TYPE_GZIP},
    {"\x1F\x9D", 3, VX_ARCHIVE_TYPE_Z},
    {"Rar!\x1A", 6, VX_ARCHIVE_TYPE_RAR},
    {"7z\xBC\xAF\x27\x1C", 7, VX_ARCHIVE_TYPE_7ZIP},
};

VXString lowerCaseName(VXCSTR fileName)
{
    return VXString(fileName ? vxFileNameFindName(fileName) : nullptr).toLower();
}

bool hasAt(std::string_view data, size_t offset, std::string_view bytes)
{
    // The size is tested first because `substr` throws when the offset lies beyond the end.
    return offset <= data.size() && data.substr(offset).starts_with(bytes);
}

// Takes the text from offset 10 up to the first NUL, or up to the end if there is none. `a.TAR`
// counts, since case is ignored, but a bare `.tar` does not, since something must precede the
// suffix.
bool storesTarName(std::string_view gzipHeader)
{
    constexpr size_t kNameOffset = 10;
    constexpr std::string_view kSuffix = ".tar";
    std::string_view name = gzipHeader.substr(std::min(kNameOffset, gzipHeader.size()));
    name = name.substr(0, name.find('\0'));
    return name.size() > kSuffix.size() &&
           strncasecmp(name.data() + name.size() - kSuffix.size(), kSuffix.data(), kSuffix.size()) == 0;
}

/// "BZ", any byte, and the block size.
bool isBZip2(std::string_view header)
{
    return header.size() > 4 && header.starts_with("BZ") && header[3] >= '1' && header[3] <= '9';
}

/// The method stands after the header's size and checksum, as in "-lh5-".
bool isLha(std::string_view header)
{
    if (header.size() <= 7 || header[6] != '-')
        return false;
    // The prefix chooses which characters may stand at offset 5: `-lh5-` and `-lzs-` pass, `-lz9-`
    // does not.
    const std::string_view variants = hasAt(header, 2, "-lh") ? "012345678d" : hasAt(header, 2, "-lz") ? "s45" : "";
    return variants.find(header[5]) != variants.npos;
}

// The name only refines what the content has shown: bzip2 data called `a.tbz` become TBZ, while a
// ZIP archive of that name stays ZIP.
VX_ARCHIVE_TYPE applyCompressedTarNames(VX_ARCHIVE_TYPE type, VXCSTR fileName)
{
    const VXString lowerCase = lowerCaseName(fileName);
    const std::wstring_view name = lowerCase.view();
    if (type == VX_ARCHIVE_TYPE_BZIP2 &&
        (name.ends_with(L".tbz") || name.ends_with(L".tar.bz") || name.ends_with(L".tar.bz2")))
        return VX_ARCHIVE_TYPE_TBZ;
    if (type == VX_ARCHIVE_TYPE_GZIP && (name.ends_with(L".tgz") || name.ends_with(L".tar.gz")))
        return VX_ARCHIVE_TYPE_TGZ;
    return type;
}

/// Hands out the lines of a text that are not empty, long ones in pieces.
class TextLines {
public:
    explicit TextLines(VXStream* text) : m_lines(LineStream::create(text, VX_LINE_SKIP_EMPTY, kReadSize)) {}

    /// Empty at the end.
    std::string_view next() { return {m_line, m_lines->read(m_line, sizeof m_line)}; }

private:
    static constexpr VXUINT32 kReadSize = 4096;

    VXStreamPtr m_lines;
    // The view that `next` returns points into this buffer and is overwritten by the following
    // call, so a caller must be done with one line before asking for another.
    char m_line[1024];
};

bool isBinary(std::string_view line)
{
    return std::ranges::any_of(line, [](unsigned char byte) { return byte < '\t' || byte > 0x7F; });
}

bool skipPrefix(std::string_view& text, std::string_view prefix)
{
    // Without the prefix the text stays as it was, so a caller may ignore the result when the part
    // is optional.
    const bool found = text.starts_with(prefix);
    text.remove_prefix(found ? prefix.size() : 0);
    return found;
}

/// Tells the two encodings apart by the first character that only one of them uses.
VX_ARCHIVE_TYPE classifyEncodedBody(TextLines& lines, VX_ARCHIVE_TYPE typeOfName)
{
    // Digits, capitals, `+` and `-` occur in both encodings and decide nothing. In `M9V]` the
    // first three characters are passed over and `]` tells UUE; in `hG4` the small `h` tells XXE
    // at once.
    constexpr std::string_view kOnlyInUU = R"(!"#$%&'()*,./:;<=>?@[\]^_`)";
    for (std::string_view line; !(line = lines.next()).empty();) {
        for (const char character : line) {
            if (kOnlyInUU.find(character) != kOnlyInUU.npos)
                return VX_ARCHIVE_TYPE_UUE;
            if (character >= 'a' && character <= 'z')
                return VX_ARCHIVE_TYPE_XXE;
        }
    }
    // Reached when the whole text held only shared characters. The extension then decides,
    // provided that it names one of the two.
    const bool namedAsEncoded = typeOfName == VX_ARCHIVE_TYPE_UUE || typeOfName == VX_ARCHIVE_TYPE_XXE;
    return namedAsEncoded ? typeOfName : VX_ARCHIVE_TYPE_UNKNOWN;
}

VXUINT32 detectionFlagsOf(const VXZipEndSummary& end)
{
    // The version and the detection bits share one word, so whoever wants the version has to mask
    // the bits off.
    VXUINT32 flags = end.versionToExtract;
    if (end.tooNew)
        flags |= VX_DETECT_VERSION_TOO_NEW;
    if (end.segment != 0)
        flags |= VX_DETECT_MULTI_SEGMENT;
    if (end.encryptMethod != VX_ENCRYPT_METHOD_NONE)
        flags |= VX_DETECT_DIRECTORY_ENCRYPTED;
    return flags;
}

template <class T>
void storeIfWanted(T* result, T value)
{
    if (result)
        *result = value;
}

} // namespace

VX_ARCHIVE_TYPE FileFormat::getFormatByExtension(VXCSTR fileName)
{
    const VXString name = lowerCaseName(fileName);
    // Whichever of the two characters comes last is found, so a dot in front of a backslash does
    // not begin an extension: `a.zip\b` is unknown. Of `a.tar.gz` only `gz` is looked up.
    const size_t dot = name.view().find_last_of(L".\\");
    if (dot == std::wstring_view::npos || name.view()[dot] != L'.')
        return VX_ARCHIVE_TYPE_UNKNOWN;
    for (const auto& [extension, type] : kExtensions) {
        if (extension == name.view().substr(dot + 1))
            return type;
    }
    return VX_ARCHIVE_TYPE_UNKNOWN;
}

VX_ARCHIVE_TYPE FileFormat::getFormat(VXCSTR fileName) noexcept
{
    try {
        // Has to be set before `firstCheckFor`, which switches on it. `checkEncoding` falls back
        // on it as well.
        m_typeOfName = getFormatByExtension(fileName);
        const Check first = firstCheckFor(fileName);
        VX_ARCHIVE_TYPE type = (this->*first)();
        // A wrong extension costs only order: gzip data called `a.uue` fail the encoding check and
        // are then found by their header. `checkCab` and `checkPGP` are not in this list, so they
        // run only when the name asks for them.
        for (const Check check : {&FileFormat::checkHeader, &FileFormat::checkZip, &FileFormat::checkEncoding}) {
            if (type == VX_ARCHIVE_TYPE_UNKNOWN && check != first)
                type = (this->*check)();
        }
        return applyCompressedTarNames(type, fileName);
    } catch (...) {
        return VX_ARCHIVE_TYPE_UNKNOWN;
    }
}

FileFormat::Check FileFormat::firstCheckFor(VXCSTR fileName) const
{
    switch (m_typeOfName) {
    case VX_ARCHIVE_TYPE_ZIP:
        return &FileFormat::checkZip;
    case VX_ARCHIVE_TYPE_UUE:
    case VX_ARCHIVE_TYPE_XXE:
    case VX_ARCHIVE_TYPE_HQX:
        return &FileFormat::checkEncoding;
    case VX_ARCHIVE_TYPE_OPENPGP:
        return &FileFormat::checkPGP;
    default:
        // A program is searched for a cabinet first, because `checkHeader` knows a cabinet only at
        // the very start of a file.
        return lowerCaseName(fileName).view().ends_with(L".exe") ? &FileFormat::checkCab : &FileFormat::checkHeader;
    }
}

VX_ARCHIVE_TYPE FileFormat::checkHeader()
{
    constexpr size_t kMinCabinetSize = 41;
    const std::string_view start = header();
    for (const Magic& magic : kMagics) {
        // The name stored inside a gzip file can make it a TGZ even if the file's own name says
        // nothing of a tar.
        if (start.size() >= magic.minSize && start.starts_with(magic.bytes))
            return magic.type == VX_ARCHIVE_TYPE_GZIP && storesTarName(start) ? VX_ARCHIVE_TYPE_TGZ : magic.type;
    }
    if (isBZip2(start))
        return VX_ARCHIVE_TYPE_BZIP2;
    if (isLha(start))
        return VX_ARCHIVE_TYPE_LZH;
    if (start.size() >= kMinCabinetSize && start.starts_with(kCabinetMagic))
        return VX_ARCHIVE_TYPE_CAB;
    if (vxIsTarHeader(vxBytes(start.data(), start.size())) || holdsOnlyZeroBlocks())
        return VX_ARCHIVE_TYPE_TAR;
    // Stands last because it reads far more than the cached start.
    return checkDiscImage();
}

VX_ARCHIVE_TYPE FileFormat::checkDiscImage()
{
    // Reaches past the last identifier, which ends at 38913 + 4 = 38917. A shorter file is not
    // taken for an image, even if the ISO identifier would fit in it.
    constexpr VXUINT32 kExaminedSize = 39168;
    constexpr size_t kHighSierraIdOffset = 32776;
    constexpr size_t kIsoIdOffset = 32769;
    constexpr size_t kUdfIdOffset = 38913;

    const std::string image = readAt(0, kExaminedSize);
    if (image.size() != kExaminedSize)
        return VX_ARCHIVE_TYPE_UNKNOWN;
    if (hasAt(image, kHighSierraIdOffset, "CDROM"))
        return VX_ARCHIVE_TYPE_HIGH_SIERRA;
    if (!hasAt(image, kIsoIdOffset, "CD001"))
        return VX_ARCHIVE_TYPE_UNKNOWN;
    // UDF is looked for only in an image that also carries the ISO identifier, so it narrows that
    // result and does not stand on its own.
    const bool isUdf = hasAt(image, kUdfIdOffset, "NSR0") || hasAt(image, kUdfIdOffset, "BEA0");
    return isUdf ? VX_ARCHIVE_TYPE_UDF : VX_ARCHIVE_TYPE_ISO;
}

VX_ARCHIVE_TYPE FileFormat::checkZip()
{
    constexpr std::string_view kSplitMarker = "PK\x07\x08";
    constexpr std::string_view kLocalHeaderSignature = "PK\x03\x04";
    // The same signature begins a data descriptor, which stands behind an entry's data and not right before a header.
    constexpr std::string_view kMarkedEntry = "PK\x07\x08PK\x03\x04";

    // The probe comes before the marker tests, so that the summary is stored for `getZipEnd`
    // whenever there is an end record.
    m_zipEnd = vxProbeZipEnd(m_stream, m_parseZipEnd);
    if (m_zipEnd || header().starts_with(kSplitMarker) || header().find(kMarkedEntry) != std::string_view::npos)
        return VX_ARCHIVE_TYPE_ZIP;
    // Local headers without an end record or split marker, as in an archive that was cut off, give
    // the type that is read from the local headers alone. The signature may stand anywhere in the
    // cached start.
    const bool hasEntries = header().find(kLocalHeaderSignature) != std::string_view::npos;
    return hasEntries ? VX_ARCHIVE_TYPE_ZIP_LOCAL : VX_ARCHIVE_TYPE_UNKNOWN;
}

VX_ARCHIVE_TYPE FileFormat::checkEncoding()
{
    constexpr unsigned kMaxLeadingLines = 50;
    constexpr std::string_view kBegin = "begin";

    // Earlier checks leave the stream wherever they stopped reading.
    m_stream->seek(0, VX_SEEK_DIR_BEGIN);
    TextLines lines(m_stream);
    for (unsigned count = 0; count < kMaxLeadingLines; ++count) {
        std::string_view line = lines.next();
        if (line.empty() || isBinary(line))
            break;
        // If the prefix is missing, `line` is unchanged for the BinHex test below. Of `begin 644
        // a.txt` the steps leave `a.txt`, which is accepted; of `begin 644` they leave nothing,
        // and the search goes on with the next line.
        if (line.size() > kBegin.size() && skipPrefix(line, kBegin)) {
            const bool isBase64 = skipPrefix(line, "-base64");
            if (!skipPrefix(line, " "))
                break;
            // When only digits are left, the search gives `npos`, and the minimum turns that into
            // removing them all.
            line.remove_prefix(std::min(line.find_first_not_of("0123456789"), line.size()));
            skipPrefix(line, " ");
            // The line names its encoding, whose letters would pass for XXencoding.
            if (!line.empty())
                return isBase64 ? VX_ARCHIVE_TYPE_UUE : classifyEncodedBody(lines, m_typeOfName);
        } else if (vxIsBinHexMarkerLine(line)) {
            return VX_ARCHIVE_TYPE_HQX;
        }
    }
    return VX_ARCHIVE_TYPE_UNKNOWN;
}

VX_ARCHIVE_TYPE FileFormat::checkCab()
{
    // Where the cabinet of a self-extracting program is looked for, and how it begins.
    constexpr VXUINT32 kWindowOffset = 0x5000;
    constexpr VXUINT32 kWindowSize = 0x10000;
    // The `sv` suffix keeps the four NULs, at which a plain C string would end.
    constexpr std::string_view kCabinetStart = "MSCF\0\0\0\0"sv;

    const bool found =
        header().starts_with(kCabinetMagic) ||
        (header().starts_with("MZ") && readAt(kWindowOffset, kWindowSize).find(kCabinetStart) != std::string::npos);
    return found ? VX_ARCHIVE_TYPE_CAB : VX_ARCHIVE_TYPE_UNKNOWN;
}

VX_ARCHIVE_TYPE FileFormat::checkPGP()
{
    constexpr size_t kMinSize = 8;
    constexpr int kPacketTagBit = 0x80;
    const std::string_view start = header();
    // A set high bit in the first byte is enough here, and many other binary files have one. In
    // the loop of `getFormat` this check would claim them too.
    const bool found =
        start.size() >= kMinSize && ((start[0] & kPacketTagBit) || start.starts_with("-----BEGIN PGP MESSAGE-----"));
    return found ? VX_ARCHIVE_TYPE_OPENPGP : VX_ARCHIVE_TYPE_UNKNOWN;
}

/// What `tar -cf a.tar -T /dev/null` writes: the blocks that end an archive and nothing else, in whole blocks. A lone
/// block is too little to tell, and no writer pads to more than the limit here.
bool FileFormat::holdsOnlyZeroBlocks()
{
    constexpr VXUINT32 kMinSize = 2 * VX_TAR_HEADER_SIZE;
    constexpr VXUINT32 kMaxSize = 1 << 20;
    const auto isZero = [](std::string_view bytes) { return bytes.find_first_not_of('\0') == bytes.npos; };
    // The cached start is tested first, so only a file that begins with zeros costs the large read
    // below.
    if (header().size() < kMinSize || !isZero(header()))
        return false;
    // One byte more than the limit is asked for, so that a longer file shows itself: it yields
    // 1048577 bytes and is refused, where a read of exactly the limit would look like a file of
    // that size.
    const std::string whole = readAt(0, kMaxSize + 1);
    return whole.size() <= kMaxSize && whole.size() % VX_TAR_HEADER_SIZE == 0 && isZero(whole);
}

std::string_view FileFormat::header()
{
    // The optional tells "not read yet" from "empty", so an empty file is read just once. The view
    // stays valid as long as this object does.
    if (!m_header)
        m_header = readAt(0, kHeaderSize);
    return *m_header;
}

std::string FileFormat::readAt(VXUINT32 offset, VXUINT32 size)
{
    // A failed seek gives an empty string and a short file a shorter one, so callers have to check
    // the size before they index the result.
    if (m_stream->seek(offset, VX_SEEK_DIR_BEGIN) != offset)
        return {};
    std::string data(size, '\0');
    data.resize(vxReadFully(m_stream, data.data(), size));
    return data;
}

VX_ARCHIVE_TYPE vxDetectArchiveFileEx2(VXSession*, VXCSTR fileName, VXStream* stream, VXUINT32* flags,
                                       VX_ENCRYPT_METHOD* encryptMethod, VXUINT32* keyLength, VXUINT32* encryptFlags)
{
    VXStreamPtr content = stream;
    if (VXUINT32 status = VX_S_OK; !content && !vxView(fileName).empty())
        content = vxCreateFileStream(fileName, VX_OPEN_FOR_READ, VX_SHARE_READ, VX_OPEN_EXISTING, &status);

    // Asking for flags is what has the ZIP end record parsed.
    FileFormat detector(content, flags != nullptr);
    const VX_ARCHIVE_TYPE type = content ? detector.getFormat(fileName) : vxDetectArchiveFileExt(fileName);
    // For anything but a ZIP archive with an end record, the results are filled from a default
    // summary, so a caller's variables do not keep their old values.
    const VXZipEndSummary end = detector.getZipEnd().value_or(VXZipEndSummary());
    storeIfWanted(flags, detectionFlagsOf(end));
    storeIfWanted(encryptMethod, end.encryptMethod);
    storeIfWanted(keyLength, end.keyLength);
    storeIfWanted(encryptFlags, end.encryptFlags);
    return type;
}

VX_ARCHIVE_TYPE vxDetectArchiveStart(VXSession* session, VXBytes start, bool isWhole)
{
    if (start.empty())
        return VX_ARCHIVE_TYPE_UNKNOWN;
    const VX_ARCHIVE_TYPE type = FileFormat(MemoryStream::createForReading(start), false).getFormat(nullptr);
    // The end record of a long archive lies beyond the start, so its absence says nothing here.
    if (type == VX_ARCHIVE_TYPE_ZIP_LOCAL)
        return VX_ARCHIVE_TYPE_ZIP;
    // Zeros make an empty tar only when the start is all there is: a device such as /dev/zero never runs dry.
    if (type == VX_ARCHIVE_TYPE_TAR && !isWhole &&
        !vxIsTarHeader(start.first(std::min<std::size_t>(start.size(), VX_TAR_HEADER_SIZE))))
        return VX_ARCHIVE_TYPE_UNKNOWN;
    // A gzip file whose header stores a `.tar` name is already TGZ and leaves here as well.
    if (type != VX_ARCHIVE_TYPE_GZIP && type != VX_ARCHIVE_TYPE_BZIP2)
        return type;

    // Without a name to go by, what the compressed data begin with tells a tar from a single file.
    VXBYTE expanded[VX_TAR_HEADER_SIZE];
    // Stays 0 if opening or reading throws, so the test below then falls back to the plain
    // compressed type.
    VXUINT32 count = 0;
    try {
        const VXStreamPtr content =
            vxFindArchiveFormat(type).openContent(session, MemoryStream::createForReading(start));
        count = content ? vxReadFully(content, expanded, sizeof expanded) : 0;
    } catch (...) {
        // The start was cut off before a whole header came out of it.
    }
    // Only a complete first block is judged; with fewer bytes the rest of `expanded` would be
    // uninitialised.
    if (count != sizeof expanded || !vxIsTarHeader(VXBytes(expanded)))
        return type;
    return type == VX_ARCHIVE_TYPE_GZIP ? VX_ARCHIVE_TYPE_TGZ : VX_ARCHIVE_TYPE_TBZ;
}

VX_ARCHIVE_TYPE vxDetectArchiveFileEx(VXSession* session, VXCSTR fileName, VXStream* stream, VXUINT32* flags)
{
    return vxDetectArchiveFileEx2(session, fileName, stream, flags, nullptr, nullptr, nullptr);
}

VX_ARCHIVE_TYPE vxDetectArchiveFile(VXSession* session, VXCSTR fileName, VXStream* stream)
{
    // With null flags, the ZIP end record is only looked for and not parsed.
    return vxDetectArchiveFileEx(session, fileName, stream, nullptr);
}

VX_ARCHIVE_TYPE vxDetectArchiveFileExt(VXCSTR fileName)
{
    return FileFormat::getFormatByExtension(fileName);
}
