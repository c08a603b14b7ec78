/*
 * Writes a begin line with mode and name, then the encoded data, then an end line, all to the same
 * output stream. The encoder sits on top of that stream, so the header must be written before data
 * pass through it and the end line after it is closed. The encoding chosen at construction also
 * serves the reader that reopen creates.
 */
#include "engine/single/SingleFileWriter.h"
#include "formats/text/UUDecodeArchive.h"

#include <charconv>

#include <sys/stat.h>

namespace {

/// For an item that has no UNIX mode.
constexpr VXUINT32 kDefaultMode = S_IRWXU | S_IRGRP | S_IWGRP | S_IROTH | S_IWOTH;
/// What the longest begin line leaves for the name.
constexpr size_t kMaxNameSize = kUUMaxLineSize - sizeof "begin-base64 7777 \n";

/// Writes one file as uuencoded or XXencoded text.
class UUEncodeArchive final : public SingleFileWriter {
public:
    explicit UUEncodeArchive(VX_ENCODE_TYPE encoding) : m_encoding(encoding) {}

    VX_ARCHIVE_TYPE getArchiveType() const override { return vxArchiveTypeOfEncoding(m_encoding); }

private:
    VXPtr<BaseArchiveItem> newItem(const VXStat& stat, VXItemOptions&) override
    {
        const std::string name = vxNarrow(stat.getName());
        // The name ends the begin line, so a line break in it would split the header. The limit is
        // 1024 - 20 = 1004 bytes, the 20 including the literal's terminating null.
        VX_RAISE_IF(name.size() > kMaxNameSize || name.find_first_of("\r\n") != name.npos, VX_E_INVALID_PARAMETER);
        const auto item = vxMake<BaseArchiveItem>();
        item->setStat(stat, 0);
        if (item->getDate(VX_DATE_MODIFY).isEmpty())
            item->setDate(VXDate::currentTime(), VX_DATE_MODIFY);
        return item;
    }

    void writeHeader(BaseArchiveItem& item) override
    {
        const VXUINT32 mode = vxModeOfAttributes(item.getAttributes()) & ALLPERMS;
        // to_chars adds no terminator; the zeroed array supplies it, since a masked mode has at
        // most four octal digits.
        char digits[sizeof "7777"] = {};
        std::to_chars(digits, std::end(digits), mode != 0 ? mode : kDefaultMode, 8);
        writeText(std::string("begin ") + digits + ' ' + vxNarrow(item.getName()) + '\n');
    }

    VXStreamPtr openEncoder(const VXItemOptions&) override
    {
        return m_encoder = vxCreateEncodeStream(m_pStream, m_encoding, VX_EOL_LF, 0);
    }

    void closeEncoder(BaseArchiveItem& item) override
    {
        // The encoder's position is the count of bytes put in, so it is read before closing; the
        // output's position is read after the end line to include it.
        item.setSize(m_encoder->tell());
        m_encoder->close();
        writeText("end\r\n");
        item.setCompressSize(m_pStream->tell());
        dropEncoder();
    }

    void dropEncoder() override { m_encoder.release(); }

    VXExtractArchivePtr reopen(VXStream* file, BaseArchiveItem&) override
    {
        return handOverTo(vxMake<UUDecodeArchive>(m_encoding), file);
    }

    bool compresses() const override { return false; }

    void writeText(std::string_view text) { vxWriteFully(m_pStream, vxBytes(text.data(), text.size())); }

    const VX_ENCODE_TYPE m_encoding;
    VXStreamPtr m_encoder;
};

} // namespace

CreateArchivePtr vxCreateUUWriter(VX_ARCHIVE_TYPE type, VXUINT32)
{
    return vxMake<UUEncodeArchive>(vxEncodingOfArchiveType(type));
}
