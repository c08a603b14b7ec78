/*
 * Converts a key-provider reference between its two stored forms, a record on an entry and a
 * comment on the archive. Reading either form yields nothing unless some data follow the name.
 */
#include "zip/security/ZipKeyProvider.h"

#include "zip/records/ZipArchiveItem.h"
#include "zip/records/ZipRecordIO.h"

#include <Arcavel/ByteReader.h>
#include <Arcavel/ByteWriter.h>

namespace {

constexpr VXCHAR kCommentMark = L'@';

} // namespace

std::optional<ZipKeyProvider> ZipKeyProvider::find(const ZipArchiveItem& item)
{
    // A missing record is treated as an empty one and fails the size check below.
    ByteReader record(item.findExtraField(ZIP_EXTRA_KEY_PROVIDER).value_or(VXBytes()));
    if (record.remaining() < sizeof(VXUINT16))
        return std::nullopt;
    const VXUINT16 nameSize = record.u16le();
    // At least one byte must remain for the data: with 4 bytes left, a name of 3 is accepted and a
    // name of 4 is not.
    if (nameSize >= record.remaining())
        return std::nullopt;
    return ZipKeyProvider{vxZipDecodeText(record.bytes(nameSize), VX_CP_UTF8), VXBuffer(record.rest())};
}

void ZipKeyProvider::addTo(ZipArchiveItem& item) const
{
    const VXBuffer nameBytes = vxZipEncodeText(name.view(), VX_CP_UTF8);
    VXBuffer record;
    // The length prefix counts encoded UTF-8 bytes, not characters.
    ByteWriter(record).u16le(nameBytes.size()).bytes(nameBytes).bytes(data);
    item.addExtraField(ZIP_EXTRA_KEY_PROVIDER, record);
}

std::optional<ZipKeyProvider> ZipKeyProvider::fromComment(VXCSTR comment)
{
    const std::wstring_view text = vxView(comment);
    const std::size_t equals = text.find(L'=');
    if (!text.starts_with(kCommentMark) || equals == text.npos || equals + 1 == text.size())
        return std::nullopt;
    // The first equals sign divides the text, so "@a=b=c" gives the name "a" and the data "b=c".
    return ZipKeyProvider{VXString(text.substr(1, equals - 1)), vxZipEncodeText(text.substr(equals + 1), VX_CP_UTF8)};
}

VXString ZipKeyProvider::makeComment(const std::optional<ZipKeyProvider>& provider, VXCSTR comment)
{
    if (!provider)
        return vxView(comment).starts_with(kCommentMark) ? nullptr : comment;
    VXString text;
    text += kCommentMark;
    return text + provider->name + L"=" + vxZipDecodeText(provider->data, VX_CP_UTF8);
}
