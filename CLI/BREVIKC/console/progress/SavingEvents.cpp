// ZipProgress: adding and saving items.

#include "BREVIKC/RunState.h"
#include "BREVIKC/console/Input.h"
#include "BREVIKC/console/Print.h"
#include "BREVIKC/console/Report.h"
#include "BREVIKC/console/progress/FileLines.h"
#include "BREVIKC/console/progress/ZipProgress.h"
#include "BREVIKC/options/ZipOptions.h"
#include "core/ShownText.h"

#include <algorithm>

namespace {

constexpr std::wstring_view kEncrypting = L", Encrypting";
// onAddItemEnd backs over the word and this gap together, 12 characters and 3 blanks making 15
// backspaces, so what onEncryptBegin prints and what is erased there have to stay equal.
constexpr VXUINT32 kGapAfterEncrypting = 3;
constexpr VXUINT32 kMaxCommentLength = 16383;

/// These concern the archive and not the item: they end the save, whose caller reports them.
constexpr VXUINT32 kOutputFailures[] = {VX_E_STREAM_FULL, VX_E_FILE_CANNOT_WRITE, VX_E_FILE_DISK_FULL,
                                        VX_E_FILE_QUOTA,  VX_E_FILE_TOO_BIG,      VX_E_FILE_TIMEOUT};
/// These have been reported as the result of the item's link.
constexpr VXUINT32 kSourceFailures[] = {VX_E_FILE_ERROR,         VX_E_FILE_NOT_FOUND,       VX_E_FILE_PATH_NOT_FOUND,
                                        VX_E_FILE_ACCESS_DENIED, VX_E_FILE_SHARE_VIOLATION, VX_E_FILE_NAME_TOO_LONG};
/// A repair leaves out an entry with these: its data is cut short or fails its check, its size stands only behind its
/// data, its header is masked, lies too deep, or disagrees with the old directory or cannot be found whole, or it is
/// a second copy of an entry that was kept.
constexpr VXUINT32 kRepairLeftOut[] = {VX_E_STREAM_ERROR,          VX_E_ZIP_STREAMING_UNKNOWN_LENGTH,
                                       VX_E_ZIP_STREAMING_FNE,     VX_E_ARCHIVE_TOO_DEEP,
                                       VX_E_ZIP_LOCAL_HEADER,      VX_E_ARCHIVE_CHECKSUM,
                                       VX_E_ARCHIVE_DUPLICATE_ITEM};
/// A repair copies an entry with these, and names it: its data could not be checked, for want of their method or of
/// their key, or the descriptor behind them, which the directory and the data contradict, was written anew.
constexpr std::pair<VXUINT32, MessageId> kRepairNamed[] = {
    {VX_E_ZIP_DATA_DESCRIPTOR, WARN_BAD_HEADER},
    {VX_E_ZIP_UNSUPPORTED_METHOD, WARN_UNKNOWN_METHOD},
    {VX_S_SKIP_ENCRYPTED, WARN_SKIPPING_ENCRYPTED},
    {VX_S_NEED_PASSWORD, WARN_WRONG_PASSPHRASE},
    {VX_S_NEED_RECIPIENTS, WARN_RECIPIENT_NOT_FOUND},
    {VX_S_NEED_RECIPIENTS_OR_PASSWORD, WARN_WRONG_PASSPHRASE_OR_RECIPIENT},
    {VX_E_CRYPTO_NOT_FIPS, WARN_FIPS_SKIPPING_FILE},
};
constexpr VXUINT32 kMissingKeys[] = {VX_S_NEED_PASSWORD, VX_S_NEED_RECIPIENTS, VX_S_NEED_RECIPIENTS_OR_PASSWORD,
                                     VX_S_SKIP_ENCRYPTED};

bool isAmong(std::span<const VXUINT32> results, VXUINT32 result)
{
    return std::ranges::find(results, result) != results.end();
}

// Shared by the end of an item and the result of its link, so that both stay silent about success,
// about what was reported already, and about failures that end the whole save.
bool needsNoReport(VXUINT32 result)
{
    return result == VX_S_OK || result == VX_E_PROBLEMS_REPORTED || isAmong(kOutputFailures, result);
}

// Tests a range with both ends included, which holds as long as the crypto codes are numbered
// without a foreign code between these two.
bool isCryptoFailure(VXUINT32 result)
{
    return result >= VX_E_CRYPTO_ERROR && result <= VX_E_CRYPTO_BAD_DATA;
}

bool isCompressionFailure(VXUINT32 result)
{
    return result == VX_E_STREAM_SEGMENT_NOT_FOUND || (result >= VX_E_COMPRESS_ERROR && result <= VX_E_COMPRESS_FINISH);
}

// An unchanged item also gets a line when comments are asked for unchanged items, so that the
// prompt follows the name it belongs to. onSaveItemBegin and onSaveItemEnd have to use this same
// test, or the start of a line and its end would not match.
bool showsCopies()
{
    return isDisplayed(DISPLAY_COPY) || (g_pOptions->commentMask & COMMENT_UNCHANGED);
}

bool matchesPatterns(VX_OPTION_ID filterId, const VXArchiveItem& item)
{
    const auto* filter = g_pOptions->getOptObject<VXItemFilter>(filterId);
    // An option without an include pattern matches no item here, so a filter that was not given
    // does not decide the content type.
    if (!filter || !filter->getIncludePattern())
        return false;
    VXStat stat;
    item.getStat(stat, VX_ITEM_STAT_FULL_NAME, nullptr);
    return filter->isMatch(stat);
}

VX_CONTENT_TYPE getContentType(const VXArchiveItem& item)
{
    const TextModeAnswer answer =
        g_pOptions->textModeGiven ? getInput().promptAsciiBinary(item.getPath()) : TextModeAnswer::detect;
    if (answer == TextModeAnswer::ascii)
        return VX_CONTENT_TEXT;
    if (answer == TextModeAnswer::binary)
        return VX_CONTENT_BINARY;
    // Turning the option off makes this answer hold for the items that follow: they skip the
    // prompt and go straight to the filters.
    if (answer == TextModeAnswer::detectAll)
        g_pOptions->textModeGiven = false;

    // The binary filter is asked first, so an item that matches both patterns is taken as binary.
    if (matchesPatterns(VX_OPT_BINARY_FILTER, item))
        return VX_CONTENT_BINARY;
    return matchesPatterns(VX_OPT_ASCII_FILTER, item) ? VX_CONTENT_TEXT : VX_CONTENT_UNKNOWN;
}

} // namespace

void ZipProgress::onSaveItemBegin(const Event& event)
{
    // onSignItemResult sets this while the item is being saved and onSaveItemEnd reads it; without
    // the reset one failed signature would be reported again for later items.
    m_signFailed = false;
    printFinishLine();
    if (event.has(VX_ITEM_FLAG_VIRTUAL))
        return;
    // This may prompt, so it comes before the item's line is begun, and an abort by then leaves no
    // half line behind.
    chooseContentType(event);
    if (g_abort)
        return;

    if (event.has(VX_ITEM_FLAG_MODIFIED) && m_command == CMD_SIGN)
        printFormat(L"Signing File: %1!s!", vxShownText(event.path().view()));
    else if (event.has(VX_ITEM_FLAG_NEW | VX_ITEM_FLAG_MODIFIED))
        printSavingFile(event);
    else if (event.has(VX_ITEM_FLAG_UNCHANGED) && showsCopies())
        printCopyingFile(event.path());
}

// Closes the line begun by onSaveItemBegin and then turns the result into at most one message.
// Failures of keys, encryption or compression end in stopRun; the rest become warnings.
void ZipProgress::onSaveItemEnd(const Event& event, VXUINT32 result)
{
    if (event.has(VX_ITEM_FLAG_VIRTUAL))
        return;
    if (m_signFailed)
        reportWarning(WARN_CANNOT_SIGN_FILE, event.text);
    if (!event.has(VX_ITEM_FLAG_UNCHANGED) || showsCopies())
        printNewLine();

    // The exchange stands first in the condition, so the remembered link result is cleared even
    // when the item succeeds. If the link failed with VX_E_TAR_FILE_SIZE and the item ends with
    // the same code, the warning is not repeated; a different code goes on to the other tests.
    if (result == std::exchange(m_linkResult, VX_S_OK) || needsNoReport(result) || isAmong(kSourceFailures, result))
        return;
    if (isAmong(kMissingKeys, result) || isCryptoFailure(result))
        stopRun(ERR_CANNOT_ENCRYPT, event.text);
    else if (isCompressionFailure(result))
        stopRun(ERR_COMPRESSION_ABORTED);
    else if (result == VX_E_ZIP_MISSING_SIGNATURES)
        reportWarning(WARN_EVIDENCE_WITHOUT_SIGNATURES);
    else if (result == VX_E_ZIP_LOCAL_HEADER)
        reportWarning(WARN_BAD_HEADER, event.text);
    else
        reportWarning(WARN_CANNOT_OPEN, event.text);
}

void ZipProgress::onSaveItemLinkResult(const Event& event, VXUINT32 result)
{
    if (needsNoReport(result))
        return;
    // Remembered for onSaveItemEnd, which may receive the same code for the item and then stays
    // silent.
    m_linkResult = result;
    if (result == VX_E_OUT_OF_MEMORY)
        g_memAbort = true;
    else if (isCryptoFailure(result))
        stopRun(ERR_CANNOT_ENCRYPT, event.text);
    else if (result == VX_E_ZIP_EXTRA_TOO_LARGE)
        reportWarning(WARN_ATTRIBUTES_TOO_LARGE, event.text);
    else
        reportWarning(result == VX_E_TAR_FILE_SIZE ? WARN_FILE_TOO_LARGE : WARN_CANNOT_OPEN, event.text);
}

void ZipProgress::onAddItemBegin(const Event& event)
{
    // Kept because onStoreBegin gets no event, and because end() judges by the flags from the
    // beginning whether the item was copied. An event without an item leaves 0.
    m_itemFlags = event.item ? event.item->getFlags() : 0;
    m_encryptShown = false;
    if (m_command == CMD_FIX) {
        printFinishLine();
        printCopyingFile(event.path());
    } else if (event.has(VX_ITEM_FLAG_NEW) && event.has(VX_ITEM_FLAG_ALT_STREAM)) {
        printFinishLine();
        printAddingFile(event.path(), getCompressMethod(event));
    }
}

// Completes the item's line with ratio and encryption, then may ask for a comment. In a repair it
// also sorts the results: an entry left out gets a warning and nothing else, and one copied with a
// doubt is treated like a success and named afterwards. Other failures return without output.
void ZipProgress::onAddItemEnd(const Event& event, VXUINT32 result, bool copied)
{
    if (m_command == CMD_FIX && isAmong(kRepairLeftOut, result)) {
        printNewLine();
        // A second copy of an entry that was kept is left out as one that exists already.
        const VXUINT32 warning = result == VX_E_ARCHIVE_TOO_DEEP         ? WARN_TOO_DEEP
                                 : result == VX_E_ZIP_LOCAL_HEADER       ? WARN_BAD_HEADER
                                 : result == VX_E_ARCHIVE_CHECKSUM       ? WARN_BAD_CRC
                                 : result == VX_E_ARCHIVE_DUPLICATE_ITEM ? WARN_FILE_EXISTS
                                                                         : WARN_READING_ZIP;
        reportWarning(warning, event.path());
        return;
    }
    const auto named = std::ranges::find(kRepairNamed, result, &std::pair<VXUINT32, MessageId>::first);
    const bool copiedNamed = m_command == CMD_FIX && named != std::end(kRepairNamed);
    if (!event.item || (result != VX_S_OK && !copiedNamed) || event.has(VX_ITEM_FLAG_VIRTUAL))
        return;
    if (!copied && isDisplayed(DISPLAY_DETAIL)) {
        // The ratio belongs before the word, so the word and its gap are erased and the word is
        // printed again behind the ratio. The second print goes by the item's flag, because
        // without DISPLAY_PROGRESS onEncryptBegin has printed nothing to erase.
        if (m_encryptShown)
            printBackSpace(kEncrypting.size() + kGapAfterEncrypting);
        printCompressRatio(event.item->getCompressSize(), event.item->getSize());
        if (event.has(VX_ITEM_FLAG_ENCRYPT))
            print(kEncrypting.data());
        print(L", done.");
        m_security.report(event.item, true);
    }
    if (m_archiveType == VX_ARCHIVE_TYPE_ZIP)
        askForComment(event);
    if (m_command == CMD_FIX)
        printNewLine();
    if (copiedNamed)
        reportWarning(named->second, event.path());
}

void ZipProgress::onEncryptBegin(const Event& event, VXUINT64 total)
{
    if (!isDisplayed(DISPLAY_PROGRESS))
        return;
    if (event.has(VX_ITEM_FLAG_UNCHANGED))
        printCopyingFile(event.path());
    print(kEncrypting.data());
    printSpace(kGapAfterEncrypting);
    m_encryptShown = true;
    beginField(event, total);
}

void ZipProgress::onStoreBegin()
{
    // Compression has not paid, and the verb on the line no longer holds.
    if (m_archiveType == VX_ARCHIVE_TYPE_ZIP && (m_itemFlags & VX_ITEM_FLAG_COMPRESS) && isDisplayed(DISPLAY_DETAIL)) {
        // The blanks behind the new word wipe what is left of a longer verb.
        printBackSpace(kVerbWidth);
        print(L"Storing      ");
    }
    m_field.begin(RunningField::Mode::percent);
}

void ZipProgress::printSavingFile(const Event& event) const
{
    if (event.has(VX_ITEM_FLAG_MODIFIED))
        printUpdatingFile(event.path(), getCompressMethod(event));
    else
        printAddingFile(event.path(), getCompressMethod(event));
}

void ZipProgress::chooseContentType(const Event& event) const
{
    // Tested before getContentType runs, so the user is not asked about folders or about items
    // that stay unchanged.
    if (!event.has(VX_ITEM_FLAG_NEW | VX_ITEM_FLAG_MODIFIED) || !event.has(VX_ITEM_FLAG_NON_FOLDER))
        return;
    auto* options = vx_qi<VXItemOptions>(event.item);
    if (!options)
        return;
    // Items share their options until one is changed.
    if (const VX_CONTENT_TYPE type = getContentType(*event.item); type != options->getContentType())
        options->setContentType(type);
}

// Each bit of the mask goes with one flag of the item, and a single matching pair is enough: with
// COMMENT_ADDED alone, a new item is asked about and a modified one is not.
void ZipProgress::askForComment(const Event& event) const
{
    const VXUINT32 mask = g_pOptions->commentMask;
    const bool wanted = (mask & COMMENT_UNCHANGED && event.has(VX_ITEM_FLAG_UNCHANGED)) ||
                        (mask & COMMENT_ADDED && event.has(VX_ITEM_FLAG_NEW)) ||
                        (mask & COMMENT_FRESHENED && event.has(VX_ITEM_FLAG_MODIFIED));
    auto* item = wanted ? vx_qi<VXArchiveItemUpdate>(event.item) : nullptr;
    if (!item)
        return;

    printNewLine();
    const std::string comment = getInput().promptComment(item->getComment(), kMaxCommentLength);
    // An empty answer leaves the item without a change, so a comment it already has is kept.
    if (comment.empty())
        return;
    VXStat change(nullptr, VX_STAT_NONE);
    change.setComment(VXString(comment));
    item->setStat(change, 0);
}

// Items carry their own method in ZIP and OpenPGP archives, for which the event must have an item.
// Elsewhere the archive type decides, and a type that is not listed counts as stored.
VX_COMPRESS_METHOD ZipProgress::getCompressMethod(const Event& event) const
{
    switch (m_archiveType) {
    case VX_ARCHIVE_TYPE_ZIP:
    case VX_ARCHIVE_TYPE_OPENPGP:
        return event.item->getCompressMethodID();
    case VX_ARCHIVE_TYPE_BZIP2:
        return VX_COMPRESS_METHOD_BZIP2;
    case VX_ARCHIVE_TYPE_GZIP:
        return VX_COMPRESS_METHOD_DEFLATE;
    default:
        return VX_COMPRESS_METHOD_STORE;
    }
}
