#include "BREVIKC/console/ZipView.h"

#include "BREVIKC/console/EncryptionText.h"
#include "BREVIKC/console/NativeIoType.h"
#include "BREVIKC/console/Print.h"
#include "BREVIKC/console/RecipientView.h"
#include "BREVIKC/options/ZipOptions.h"
#include "core/ScopeExit.h"
#include "core/ShownText.h"

#include <Arcavel/VXSHLink.h>
#include <Arcavel/VXZip.h>

namespace {

const VXString kUnknown = L"?";
constexpr std::size_t kSizeColumnWidth = 8;
constexpr std::size_t kMethodColumnWidth = 7;
constexpr std::size_t kRatioColumnWidth = 5;
constexpr std::size_t kCrcColumnWidth = 8;
constexpr VXUINT32 kDateColumnWidth = 10;
constexpr VXUINT32 kBothSizes = VX_STAT_SIZE | VX_ITEM_USAGE_COMPRESS_SIZE;

/// What surrounds the rows of a list.
struct ListLayout {
    VXCSTR heading;
    VXCSTR closingRule;
    VXUINT32 gapBeforeCount;
};

constexpr ListLayout kNormalLayout{L"  Length Method     Size  Ratio    Date     Time   CRC-32  Mode   Name\n"
                                   L"  ------ ------     ----  -----    ----     ----   ------  ----   ----\n",
                                   L"  ------            ----  -----                                   ----\n", 33};
constexpr ListLayout kBriefLayout{L"  Length Method     Size  Ratio    Date     Time  Name\n"
                                  L"  ------ ------     ----  -----    ----     ----  ----\n",
                                  L"  ------            ----  -----                   ----\n", 17};
constexpr ListLayout kSecurityLayout{L"  Length Method     Size  Encryption  Flag   Date     Time  Name\n"
                                     L"  ------ ------     ----  ----------  ----   ----     ----  ----\n",
                                     L"  ------            ----                                    ----\n", 31};

const ListLayout& layoutOf(VX_VIEW_MODE mode)
{
    return mode == VX_VIEW_BRIEF ? kBriefLayout : mode == VX_VIEW_SECURITY ? kSecurityLayout : kNormalLayout;
}

bool knows(const VXArchiveItem& item, VXUINT32 usage)
{
    return (item.getUsageMask() & usage) == usage;
}

/// An empty date may be stored as well: 1970-01-01 00:00:00, which only the item's status tells from none.
std::optional<VXDate> modifyDateOf(const VXArchiveItem& item)
{
    if (!knows(item, VX_STAT_MODIFY_DATE))
        return std::nullopt;
    if (const VXDate date = item.getDate(VX_DATE_MODIFY); !date.isEmpty())
        return date;
    VXStat stat;
    stat.setUsageMask(VX_STAT_MODIFY_DATE);
    item.getStat(stat, 0, nullptr);
    return stat.has(VX_STAT_MODIFY_DATE) ? std::optional(stat.getModifyDate()) : std::nullopt;
}

VXCSTR commentOf(const VXArchiveItem& item)
{
    return knows(item, VX_STAT_COMMENT) ? item.getComment() : nullptr;
}

VXString orUnknown(const VXString& text)
{
    return text.isEmpty() ? kUnknown : text;
}

/// Pads what `write` appends to `row` to `width` characters: on the left, or on the right when `leftJustify`.
template <class Write>
void appendColumn(std::wstring& row, std::size_t width, bool leftJustify, Write write)
{
    const std::size_t start = row.size();
    write();
    const std::size_t padding = width - std::min(width, row.size() - start);
    if (leftJustify)
        row.append(padding, L' ');
    else
        row.insert(start, padding, L' ');
}

VXString securityColumns(const VXArchiveItem& item)
{
    const auto encryption = EncryptionText::of(item);
    return vxTextFormatted(nullptr, L"%1!-11s! %2!s!%3!s!%4!s!", encryption.shortName(),
                           item.hasFlag(VX_ITEM_FLAG_SIGNED) ? L"S" : L"-",
                           encryption.flags & VX_ENCRYPT_FLAG_PASSWORD ? L"P" : L"-",
                           encryption.flags & VX_ENCRYPT_FLAG_CERTIFICATE ? L"R" : L"-");
}

VXString fileTypeText(const VXArchiveItem& item)
{
    VXString text = item.hasFlag(VX_ITEM_FLAG_TEXT) ? L"text" : L"binary";
    if (const auto* zipItem = vx_qi<VXZipArchiveItem>(&item)) {
        const VXUINT16 attributes = zipItem->getInternalAttributes();
        text = !(attributes & ZIP_INTERNAL_TEXT) ? L"binary" : attributes & ZIP_INTERNAL_EBCDIC ? L"EBCDIC" : L"text";
        if (attributes & ZIP_INTERNAL_RECORD_LENGTHS)
            text += L", ZDW";
    }
    if (item.hasFlag(VX_ITEM_FLAG_ENCRYPT))
        text += L", encrypted";
    if (item.hasFlag(VX_ITEM_FLAG_SIGNED))
        text += L", signed";
    return text;
}

/// The high byte of a ZIP version names a host system.
VXString versionText(VXUINT16 version)
{
    const auto tenths = static_cast<VXBYTE>(version);
    return vxTextFormatted(nullptr, L"%1!lu!.%2!lu!", tenths / 10, tenths % 10);
}

void displayLink(const VXArchiveItem& item)
{
    const auto* link = item.hasFlag(VX_ITEM_FLAG_LINK) ? vx_qi<VXSHLink>(&item) : nullptr;
    VXString target;
    const VX_LINK_TYPE type = link ? link->getLinkInfo(target) : VX_LINK_NONE;
    if (type != VX_LINK_NONE)
        printFormat(type == VX_LINK_HARD ? L"      Hard Link To: %1!s!\n" : L"  Symbolic Link To: %1!s!\n",
                    vxShownText(target.view()));
}

} // namespace

void ZipView::reset(VXDelayArchive* archive)
{
    m_archive = archive;
    m_recipients = std::make_shared<RecipientView>(vx_qi<VXZipExtractArchive>(archive));
    m_viewMode = static_cast<VX_VIEW_MODE>(g_pOptions->getOptInt32(VX_OPT_VIEW));
    m_totalSize = m_totalCompressedSize = m_itemCount = 0;
    m_lastDateColumns = VXString();
}

void ZipView::displayItem(VXArchiveItem* item)
{
    if (item->hasFlag(VX_ITEM_FLAG_VIRTUAL))
        return;
    if (m_viewMode == VX_VIEW_DETAIL) {
        displayDetail(*item);
    } else {
        if (m_itemCount == 0)
            print(layoutOf(m_viewMode).heading);
        displayList(*item);
    }

    ++m_itemCount;
    m_totalCompressedSize += knows(*item, VX_ITEM_USAGE_COMPRESS_SIZE) ? item->getCompressSize() : 0;
    m_totalSize += knows(*item, VX_STAT_SIZE) ? item->getSize() : 0;
}

void ZipView::displaySummary()
{
    if (m_itemCount == 0)
        return;
    if (m_viewMode == VX_VIEW_DETAIL) {
        printNewLine();
        printLine(L"-------------------\n");
        printNewLine();
        printFormat(&m_formatter, L"       Total Files: %1!lu!\n", m_itemCount);
        printFormat(&m_formatter, L"   Compressed Size: %1!llu!\n", m_totalCompressedSize);
        printFormat(&m_formatter, L" Uncompressed Size: %1!llu!\n", m_totalSize);
        displayCompression(m_totalSize, m_totalCompressedSize);
        m_recipients->displayRecipientListArchive();
        return;
    }

    const ListLayout& layout = layoutOf(m_viewMode);
    print(layout.closingRule);
    printFormat(L"%1!6s!         %2!6s!", sizeText(m_totalSize), sizeText(m_totalCompressedSize));
    if (m_viewMode != VX_VIEW_SECURITY)
        printFormat(L" %1!s!", ratioText(m_totalSize, m_totalCompressedSize));
    printSpace(layout.gapBeforeCount);
    printFormat(&m_formatter, L"%1!6lu!\n", m_itemCount);
}

void ZipView::displayList(const VXArchiveItem& item) const
{
    printEnableWrap(false);
    const ScopeExit wrapAgain([] { printEnableWrap(true); });

    // The row is built in place and goes out in one piece: a listing of many entries spends its time here. Each
    // column is what its placeholder in "%1!8s! %2!-7s! %3!8s! %4!5s! ..." would make of the text.
    std::wstring& row = m_row;
    row.clear();
    appendColumn(row, kSizeColumnWidth, false, [&] { appendSize(row, item, VX_STAT_SIZE); });
    row += L' ';
    appendColumn(row, kMethodColumnWidth, true, [&] {
        const std::size_t start = row.size();
        appendMethod(row, item);
        row.resize(std::min(row.size(), start + kMethodColumnWidth));
    });
    row += L' ';
    appendColumn(row, kSizeColumnWidth, false, [&] { appendSize(row, item, VX_ITEM_USAGE_COMPRESS_SIZE); });
    row += L' ';
    appendColumn(row, kRatioColumnWidth, false, [&] {
        if (m_viewMode == VX_VIEW_SECURITY)
            row += securityColumns(item).view();
        else if (knows(item, kBothSizes))
            m_formatter.appendRatio(row, item.getSize(), item.getCompressSize());
        else
            row += kUnknown.view();
    });
    row += L' ';
    row += dateColumns(item).view();
    row += L' ';

    if (&layoutOf(m_viewMode) == &kNormalLayout) {
        appendColumn(row, kCrcColumnWidth, false, [&] {
            if (knows(item, VX_ITEM_USAGE_CHECKSUM))
                VXStringFormat::appendHexDigits(row, item.getCheckSum(), kCrcColumnWidth, false);
            else
                row += kUnknown.view();
        });
        row += L' ';
        if (knows(item, VX_STAT_ATTRIBUTES))
            appendAttributes(row, item);
        else
            row += kUnknown.view();
        row += L' ';
    }
    item.getFullName(m_path, nullptr, true);
    vxAppendShownText(row, m_path.view());
    printLine(row.c_str(), static_cast<VXUINT32>(row.size()));
    if (VXCSTR comment = commentOf(item))
        printFormat(L"Comment: %1!s!\n", vxShownText(comment, true));
}

const VXString& ZipView::dateColumns(const VXArchiveItem& item) const
{
    const std::optional<VXDate> modified = modifyDateOf(item);
    // Entries added together share their time, and turning it into local time is dear.
    if (m_lastDateColumns.isEmpty() || modified != m_lastDate) {
        const VXString date = modified ? g_pOptions->formatDate(*modified, false) : kUnknown;
        const VXString time = modified ? g_pOptions->formatTime(*modified, false) : kUnknown;
        // A long date takes its room from the time, so that the names stay in line.
        m_lastDateColumns = vxTextFormatted(
            nullptr, date.length() > kDateColumnWidth ? L"%1!10s! %2!5s!" : L"%1!10s! %2!6s!", date, time);
        m_lastDate = modified;
    }
    return m_lastDateColumns;
}

void ZipView::displayDetail(const VXArchiveItem& item) const
{
    VXStat stat;
    item.getStat(stat, VX_ITEM_STAT_FULL_NAME, nullptr);
    const auto* zipItem = vx_qi<VXZipArchiveItem>(&item);

    printNewLine();
    printFormat(L"         File Name: %1!s!\n", vxShownText(vxView(stat.getName())));
    printFormat(L"         File Type: %1!s!\n", fileTypeText(item));
    if (knows(item, VX_STAT_ATTRIBUTES))
        printFormat(L"        Attributes: %1!s!\n", getAttributeStr(item));
    if (VXCSTR comment = commentOf(item))
        printFormat(L"           Comment: %1!s!\n", vxShownText(comment, true));
    if (knows(item, VX_STAT_MODIFY_DATE)) {
        const VXDate date = item.getDate(VX_DATE_MODIFY);
        printFormat(L"     Date and Time: %1!s! %2!s!\n", g_pOptions->formatDate(date, true),
                    g_pOptions->formatTime(date, true));
    }
    if (item.hasFlag(VX_ITEM_FLAG_ENCRYPT)) {
        VXString method;
        item.getEncryptMethodName(method, 0);
        printFormat(L" Encryption Method: %1!s!\n", orUnknown(method));
        if (zipItem)
            m_recipients->displayRecipientList(*zipItem);
    }
    displayStoredData(item);
    displayLink(item);
    if (stat.has(VX_STAT_DEVICE))
        printFormat(&m_formatter, L"Device Major,Minor: %1!lu!,%2!lu!\n", stat.getMajorDevice(), stat.getMinorDevice());
    if (!zipItem)
        return;
    for (const VXUINT16 type : findNativeIoTypes({zipItem->getExtraData(), zipItem->getExtraSize()}))
        printFormat(&m_formatter, L"z/OS Native I/O Type: NONVSAM MVS RECFM Processing (%1!x!)\n", type);
}

void ZipView::displayStoredData(const VXArchiveItem& item) const
{
    if (knows(item, VX_ITEM_USAGE_COMPRESS_METHOD))
        printFormat(L"Compression Method: %1!s!\n", getCmpMethodStr(item));
    if (knows(item, VX_ITEM_USAGE_COMPRESS_SIZE))
        printFormat(&m_formatter, L"   Compressed Size: %1!llu!\n", item.getCompressSize());
    if (knows(item, VX_STAT_SIZE))
        printFormat(&m_formatter, L" Uncompressed Size: %1!llu!\n", item.getSize());
    if (knows(item, kBothSizes))
        displayCompression(item.getSize(), item.getCompressSize());
    if (knows(item, VX_ITEM_USAGE_CHECKSUM))
        printFormat(&m_formatter, L"  32 bit CRC value: %1!08lx!\n", item.getCheckSum());
    if (const auto* zipItem = vx_qi<VXZipArchiveItem>(&item)) {
        printFormat(L"Version created by: %1!s!\n", versionText(zipItem->getVersionCreatedBy()));
        printFormat(L" Needed to extract: %1!s! or later\n", versionText(zipItem->getVersionToExtract()));
    }
    printFormat(&m_formatter, L" Disk number start: %1!lu! offset %2!llu!\n",
                item.getStreamSegment(VX_ITEM_POSITION_DATA), item.getStreamOffset(VX_ITEM_POSITION_DATA));
}

void ZipView::displayCompression(VXUINT64 size, VXUINT64 compressedSize) const
{
    constexpr VXUINT64 kBitsInByte = 8;
    constexpr VXUINT64 kScale = 1000;
    const VXUINT64 scaledBits = size == 0 ? 0 : compressedSize * kBitsInByte * kScale / size;
    printFormat(&m_formatter, L"       Compression: %1!6s! - %2!lu!.%3!03lu! bits/byte\n",
                ratioText(size, compressedSize), scaledBits / kScale, scaledBits % kScale);
}

VXString ZipView::getCmpMethodStr(const VXArchiveItem& item) const
{
    std::wstring text;
    appendMethod(text, item);
    return text.c_str();
}

void ZipView::appendMethod(std::wstring& out, const VXArchiveItem& item) const
{
    const VX_COMPRESS_METHOD method = item.getCompressMethodID();
    if (method == VX_COMPRESS_METHOD_STORE) {
        out += L"Stored ";
        return;
    }
    if (m_archive->getArchiveType() != VX_ARCHIVE_TYPE_ZIP ||
        (method != VX_COMPRESS_METHOD_DEFLATE && method != VX_COMPRESS_METHOD_DEFLATE64)) {
        VXString name;
        item.getCompressMethodName(name, 0);
        out += orUnknown(name).view();
        return;
    }

    constexpr VXCSTR kNormalMaximumFastSuper = L"NXFS";
    const auto* zipItem = vx_qi<VXZipArchiveItem>(&item);
    out += method == VX_COMPRESS_METHOD_DEFLATE ? L"Deflat" : L"Def-64";
    out += zipItem ? kNormalMaximumFastSuper[(zipItem->getGeneralFlags() & ZIP_FLAG_COMPRESS_OPTIONS) >> 1] : L'e';
}

VXString ZipView::getAttributeStr(const VXArchiveItem& item) const
{
    std::wstring text;
    appendAttributes(text, item);
    return text.c_str();
}

void ZipView::appendAttributes(std::wstring& out, const VXArchiveItem& item) const
{
    const bool detail = m_viewMode == VX_VIEW_DETAIL;
    VXStringFormat::appendAttributes(out, item.getAttributes(),
                                     VX_TEXT_ATTR_UNIX | (detail ? VX_TEXT_ATTR_LETTERS : VX_TEXT_ATTR_COLUMNS));
    if (!detail)
        out += item.hasFlag(VX_ITEM_FLAG_ENCRYPT) ? L'*' : L' ';
}

void ZipView::appendSize(std::wstring& out, const VXArchiveItem& item, VXUINT32 usage) const
{
    if (!knows(item, usage))
        out += kUnknown.view();
    else
        m_formatter.appendSize(out, usage == VX_STAT_SIZE ? item.getSize() : item.getCompressSize(),
                               VX_TEXT_SIZE_FIXED_WIDTH);
}

VXString ZipView::sizeText(VXUINT64 size) const
{
    VXString text;
    m_formatter.sizeToString(text, size, VX_TEXT_SIZE_FIXED_WIDTH);
    return text;
}

VXString ZipView::ratioText(VXUINT64 size, VXUINT64 compressedSize) const
{
    VXString text;
    m_formatter.ratioToString(text, size, compressedSize);
    return text;
}
