#include "BREVIKC/commands/read/ItemPrinter.h"

#include "BREVIKC/commands/Failures.h"
#include "BREVIKC/commands/FileNames.h"
#include "BREVIKC/commands/archive/Selection.h"
#include "BREVIKC/commands/archive/ZipFile.h"
#include "BREVIKC/commands/listeners/ChecksumWatcher.h"
#include "BREVIKC/commands/listeners/SilentListener.h"
#include "BREVIKC/commands/read/ConsoleStream.h"
#include "BREVIKC/console/Print.h"
#include "BREVIKC/console/Report.h"
#include "core/ScopeExit.h"
#include "core/ShownText.h"
#include "streams/FilteredStream.h"
#include "streams/TempBufferStream.h"

#include <Arcavel/VXDelayArchive.h>
#include <Arcavel/VXFileException.h>
#include <Arcavel/VXFileStream.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstring>
#include <utility>

namespace {

struct Digest {
    DigestKind kind;
    VX_HASH_ALG algorithm;
    VXCSTR label;
};

constexpr Digest kDigests[] = {
    {DIGEST_CRC32, VX_HASH_ALG_CRC32, L"CRC32"},    {DIGEST_MD5, VX_HASH_ALG_MD5, L"MD5"},
    {DIGEST_SHA1, VX_HASH_ALG_SHA1, L"SHA1"},       {DIGEST_SHA256, VX_HASH_ALG_SHA256, L"SHA256"},
    {DIGEST_SHA384, VX_HASH_ALG_SHA384, L"SHA384"}, {DIGEST_SHA512, VX_HASH_ALG_SHA512, L"SHA512"},
};

constexpr VXUINT32 kFullOutput[] = {VX_E_FILE_DISK_FULL, VX_E_FILE_QUOTA};

/// What of an entry that is held until it has passed its checks stays in memory; the rest goes to a private file.
constexpr VXUINT32 kHeldInMemory = 1U << 20;

/// Only writing the output fails so, and then nothing after it can be written either.
bool isWriteFailure(VXUINT32 status)
{
    return status == VX_E_FILE_CANNOT_WRITE || status == VX_E_FILE_TOO_BIG ||
           std::ranges::find(kFullOutput, status) != std::end(kFullOutput);
}

[[noreturn]] void failOutput(VXUINT32 status, const VXString& output)
{
    // The lines printed before the item's data share standard output with them, and may have met its cause first.
    VXString printed;
    if (const int error = printOutputError(printed);
        status == VX_E_FILE_CANNOT_WRITE && error != 0 && output == kStandardStream && printed == kStandardStream)
        status = vxLookupError(static_cast<VXUINT32>(error));
    if (status == VX_E_FILE_TOO_BIG)
        failCommand(ERR_CANNOT_CREATE, withSystemReason(output, EFBIG));
    const bool isFull = std::ranges::find(kFullOutput, status) != std::end(kFullOutput);
    failCommand(isFull ? ERR_DISK_FULL : ERR_CANNOT_CREATE, output);
}

void reportProblem(const VXArchiveItem& item, VXUINT32 status, const VXString& output)
{
    // As in an extraction: a missing segment, or data that the expander cannot go on with, end the run; the entry
    // whose data they were is named first.
    if (status == VX_E_COMPRESS_PROCESS)
        reportWarning(WARN_BAD_DATA, item.getPath());
    if (status == VX_E_STREAM_SEGMENT_NOT_FOUND || status == VX_E_COMPRESS_PROCESS)
        failCommand(ERR_EXTRACT_ABORTED);
    if (isWriteFailure(status))
        failOutput(status, output);
    reportWarning(warningOfItemStatus(status), item.getPath());
}

/// Where the copy of an entry that is held while it is checked could not be written in the temporary folder: the
/// folder is the one to mend, not the entry's output, and every later entry would meet the same.
[[noreturn]] void failTemporaryFolder(const VXException& failure, const VXString& folder, const VXString& entry)
{
    stopIfAborted();
    if (std::ranges::find(kFullOutput, failure.getStatus()) != std::end(kFullOutput))
        failCommand(ERR_DISK_FULL, folder);
    const auto* file = dynamic_cast<const VXFileException*>(&failure);
    const int cause = file ? static_cast<int>(file->getSystemError()) : 0;
    if (cause == ENOSPC || cause == EDQUOT)
        failCommand(ERR_DISK_FULL, folder);
    if (cause == 0)
        failCommand(ERR_CANNOT_CREATE, entry + L" (" + folder + L")");
    const VXString reason(std::strerror(cause));
    reportWarning(WARN_INVALID_TEMP_FOLDER, withSystemReason(folder, cause));
    failCommand(ERR_CANNOT_CREATE, entry + L" (" + reason + L": " + folder + L")");
}

/// The copy of an entry in memory and, past that, in the temporary folder.
class HeldCopyStream final : public FilteredStream {
public:
    HeldCopyStream(VXStream* held, VXString folder, VXString entry)
        : FilteredStream(held), m_folder(std::move(folder)), m_entry(std::move(entry))
    {}

    VXUINT32 read(void* buffer, VXUINT32 size) override { return inner().read(buffer, size); }
    VXUINT32 write(const void* buffer, VXUINT32 size) override
    {
        try {
            return inner().write(buffer, size);
        } catch (const VXException& failure) {
            failTemporaryFolder(failure, m_folder, m_entry);
        }
    }
    void flush() override
    {
        try {
            FilteredStream::flush();
        } catch (const VXException& failure) {
            failTemporaryFolder(failure, m_folder, m_entry);
        }
    }

private:
    VXString m_folder;
    VXString m_entry;
};

/// Takes the data of an entry that is not to be shown, and keeps none of them.
class WithheldStream final : public FilteredStream {
public:
    WithheldStream() : FilteredStream(nullptr) {}

    VXUINT32 read(void*, VXUINT32) override { return 0; }
    VXUINT32 write(const void*, VXUINT32 size) override
    {
        m_written += size;
        return size;
    }
    void flush() override {}
    VXUINT64 seek(VXINT64 offset, VX_SEEK_DIR origin, VXUINT32) override
    {
        VX_RAISE_IF(offset != 0 || origin != VX_SEEK_DIR_CURRENT, VX_E_STREAM_CANNOT_SEEK);
        return m_written;
    }
    VXUINT64 tell() override { return m_written; }
    VXBOOL isOpen() override { return true; }
    void close() override {}
    VXUINT32 getStat(VXStat* = nullptr) override { return 0; }

private:
    VXUINT64 m_written = 0;
};

/// Takes note of a signature that fails.
class SignatureWatcher final : public SilentListener {
public:
    bool hasFailed() const { return m_failed; }
    /// Whether one has failed since the last call.
    bool takeFailure() { return std::exchange(m_failed, false); }

private:
    void onFailure(VX_PROGRESS kind, VXUINT32) override
    {
        m_failed = m_failed || kind == VX_PROGRESS_SIGNATURE_VALIDITY || kind == VX_PROGRESS_SIGNATURE_CHECK;
    }

    bool m_failed = false;
};

} // namespace

struct ItemPrinter::Walk {
    ItemPrinter& printer;
    const VXItemFilter* filter;
    ScopedListener<ChecksumWatcher> checksums;
    ScopedListener<SignatureWatcher> signatures;
};

ItemPrinter::ItemPrinter(ZipFile& zip) : m_zip(zip), m_options(zip.options()) {}

VXUINT32 ItemPrinter::printSelection(const VXString& path)
{
    if (!m_output && m_options.command != CMD_MESSAGEDIGEST)
        m_output = openOutput();
    m_withholdsAll = !passesLookAhead(path);
    Walk walk{*this, getSelection(m_options), ScopedListener<ChecksumWatcher>(m_zip.context()),
              ScopedListener<SignatureWatcher>(m_zip.context())};
    return m_zip.archive().extractArchive(m_zip.context(), onItem, &walk,
                                          VX_EXTRACT_STREAM_CHECKED | vxExtractFlagsOfEOL(m_options.eol));
}

void ItemPrinter::close()
{
    if (m_output)
        m_output->close();
}

VXUINT32 ItemPrinter::onItem(VXArchiveContext*, VXArchiveItem* item, VX_EXTRACT_PHASE phase, VXStreamPtr& target,
                             VXUINT32 result, void* user)
{
    Walk& walk = *static_cast<Walk*>(user);
    return answerEngine([&] {
        stopIfAborted();
        if (phase == VX_EXTRACT_PHASE_SELECT) {
            if (item->hasFlag(VX_ITEM_FLAG_FOLDER) || !isSelected(walk.filter, *item))
                return VX_S_SKIP;
            walk.printer.m_withheld = walk.printer.m_withholdsAll;
            // The signatures of a message vouch for all of it, and are judged at its end.
            if (!walk.printer.isMessage())
                walk.signatures->takeFailure();
            return VX_S_OK;
        }
        if (phase == VX_EXTRACT_PHASE_OPEN) {
            target = walk.printer.begin(*item);
            return VX_S_OK;
        }
        const VXUINT32 damage = walk.checksums->takeFailure();
        const bool signatureFailed =
            walk.printer.isMessage() ? walk.signatures->hasFailed() : walk.signatures->takeFailure();
        const VXStreamPtr held = std::move(walk.printer.m_held);
        if (result == VX_S_OK && held && damage == VX_S_OK && !signatureFailed)
            result = walk.printer.release(*item, held);
        else if (result == VX_S_OK && !held)
            walk.printer.finish(*item);
        if (held)
            held->close();
        if (result != VX_S_OK || damage != VX_S_OK)
            reportProblem(*item, result == VX_S_OK ? damage : result, walk.printer.outputName());
        return VX_S_OK;
    });
}

bool ItemPrinter::looksAhead() const
{
    const bool isSigned = m_zip.isZip() || m_zip.type() == VX_ARCHIVE_TYPE_OPENPGP;
    return m_options.isOptOn(VX_OPT_AUTHENTICATE) && isSigned && !m_zip.isStream() &&
           m_options.command != CMD_MESSAGEDIGEST;
}

VXArchiveContext* ItemPrinter::lookAheadContext()
{
    // A context of its own tells nobody of the checks, which the pass that follows tells of as ever.
    if (!m_lookAhead) {
        m_lookAhead = vxCreateArchiveContext(m_options.session);
        m_lookAhead->setPasswordListener(m_zip.context()->getPasswordListener());
    }
    return m_lookAhead;
}

bool ItemPrinter::isMessage() const
{
    return m_zip.archive().getArchiveType() == VX_ARCHIVE_TYPE_OPENPGP;
}

bool ItemPrinter::passesLookAhead(const VXString& path)
{
    // What is read once as it goes by, and hands out files before its end, is read once more ahead of it where it is
    // a file. A message of one file is held instead, and judged at its end.
    if (!looksAhead() || !(m_zip.archive().getArchiveFlags() & VX_ARCHIVE_FLAG_SEQUENTIAL) || isMessage())
        return true;
    VXArchiveContext* const context = lookAheadContext();
    const ScopedListener<SignatureWatcher> signatures(context);
    const auto intoNothing = [](VXArchiveContext*, VXArchiveItem*, VX_EXTRACT_PHASE phase, VXStreamPtr& target,
                                VXUINT32 result, void* failed) -> VXUINT32 {
        if (phase == VX_EXTRACT_PHASE_OPEN)
            target = vxMake<WithheldStream>();
        if (phase == VX_EXTRACT_PHASE_DONE && result != VX_S_OK)
            *static_cast<bool*>(failed) = true;
        return VX_S_OK;
    };
    bool failed = false;
    try {
        const VXDelayArchivePtr again =
            vxOpenDelayFile(m_options.session, context, path, m_zip.type(), m_zip.archiveOptions());
        if (!again)
            return false;
        again->extractArchive(context, intoNothing, &failed, VX_EXTRACT_STREAM_CHECKED);
    } catch (const VXException&) {
        stopIfAborted();
        return false;
    }
    return !failed && !signatures->hasFailed();
}

bool ItemPrinter::holdsEntries() const
{
    return looksAhead() && (!(m_zip.archive().getArchiveFlags() & VX_ARCHIVE_FLAG_SEQUENTIAL) || isMessage());
}

VXStreamPtr ItemPrinter::begin(const VXArchiveItem& item)
{
    // Read into nothing, so that the failure is told and no byte of it is printed.
    if (std::exchange(m_withheld, false))
        return vxMake<WithheldStream>();
    // The bytes that the checks read are the ones printed, from a copy that nothing else can change: a second reading
    // of the archive could meet other data. Closing the target only flushes it.
    if (holdsEntries()) {
        const VXString folder(m_zip.archiveOptions()->getTempPath());
        m_held = vxMake<HeldCopyStream>(TempBufferStream::create(folder, kHeldInMemory), folder, item.getPath());
        return vxMake<ConsoleStream>(m_held);
    }
    if (m_options.command != CMD_MESSAGEDIGEST) {
        printFileHeader(item);
        printFlush();
        return vxMake<ConsoleStream>(m_output);
    }
    m_digests = vxCreateHashStream(m_options.session, nullptr, VX_HASH_ALG_NONE);
    for (const Digest& digest : kDigests) {
        if (m_options.digestAlgorithm & digest.kind)
            m_digests->createHash(digest.algorithm);
    }
    return m_digests;
}

VXUINT32 ItemPrinter::release(const VXArchiveItem& item, VXStream* held)
{
    try {
        printFileHeader(item);
        printFlush();
        const VXUINT64 size = held->tell();
        held->seek(0, VX_SEEK_DIR_BEGIN);
        VXUINT64 written = 0;
        vxStreamCopyTo(held, vxMake<ConsoleStream>(m_output), VX_COPY_ALL, nullptr, &written);
        VX_RAISE_IF(written != size, VX_E_FILE_CANNOT_WRITE);
        finish(item);
    } catch (const VXException& failure) {
        stopIfAborted();
        return failure.getStatus();
    }
    return VX_S_OK;
}

void ItemPrinter::finish(const VXArchiveItem& item)
{
    if (m_options.command == CMD_MESSAGEDIGEST)
        return printDigests(item);
    m_output->flush();
    if (m_options.displayMask & DISPLAY_FILE_HEADER)
        printNewLine();
}

VXString ItemPrinter::outputName() const
{
    return m_options.command == CMD_PRINT ? m_options.printDevice : VXString(kStandardStream);
}

VXStreamPtr ItemPrinter::openOutput() const
{
    if (m_options.command != CMD_PRINT)
        return vxCreateFileStreamFromHandle(stdout, VX_FILE_STREAM_NO_CLOSE | VX_FILE_STREAM_SPECIAL);
    const VXString& device = m_options.printDevice;
    VXUINT32 status = VX_S_OK;
    VXStreamPtr stream = device.isEmpty()
                             ? nullptr
                             : vxCreateFileStream(device, VX_OPEN_FOR_WRITE, VX_SHARE_NONE, VX_OPEN_ALWAYS, &status);
    if (!stream)
        failCommand(ERR_CANNOT_OPEN_FOR_WRITE, device);
    return stream;
}

void ItemPrinter::printFileHeader(const VXArchiveItem& item) const
{
    if (!(m_options.displayMask & DISPLAY_FILE_HEADER))
        return;
    const VXUINT32 mask = std::exchange(m_options.displayMask, DISPLAY_ALL);
    const ScopeExit restoreMask([&] { m_options.displayMask = mask; });
    printFormat(L"%1!s!\n%2!s!\n%1!s!\n", L"==============================", vxShownText(item.getPath().view()));
}

void ItemPrinter::printDigests(const VXArchiveItem& item) const
{
    const bool labelled = std::popcount(m_options.digestAlgorithm & DIGEST_ALL) > 1;
    printEnableWrap(false);
    for (const Digest& digest : kDigests) {
        const VXHashPtr hash = m_digests->getHash(digest.algorithm);
        if (!hash)
            continue;
        VXBuffer value;
        hash->getHashValue(value);
        VXString line = labelled ? vxTextFormatted(nullptr, L"%1!6s! ", digest.label) : VXString();
        for (const VXBYTE byte : value)
            line += vxTextFormatted(m_options.getFormatter(), L"%1!b!", byte);
        printLine(line + L" *" + vxShownText(item.getPath().view()));
    }
    printEnableWrap(true);
    printNewLine();
}
