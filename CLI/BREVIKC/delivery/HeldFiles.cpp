/*
 * Gives every file one flat index, shared by m_names and m_files, while m_archiveEnds marks where
 * each archive's indices stop. hold opens one such range through open, and release closes it; the
 * version or failure that open records stays for later questions. whyNotAsOpened compares that
 * record with the open handle, whereas whyNotStillSent looks at the name first and turns to the
 * handle only when the name leads nowhere.
 */
#include "BREVIKC/delivery/HeldFiles.h"

#include "fs/FileStream.h"
#include "strings/NumberText.h"

#include <Arcavel/ErrorCodes.h>
#include <Arcavel/VXFileStream.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace {

VXString bytes(VXUINT64 count)
{
    return vx_ui64tow(count) + L" bytes";
}

} // namespace

// The braces give m_archiveEnds a single element, the number of files; the parentheses give
// m_files that many empty entries.
HeldFiles::HeldFiles(std::span<const VXString> files)
    : m_names(files.begin(), files.end()), m_files(files.size()), m_archiveEnds{files.size()}
{
    hold(0);
}

HeldFiles::HeldFiles(std::span<const std::vector<VXString>> archives)
{
    for (const std::vector<VXString>& archive : archives) {
        m_names.insert(m_names.end(), archive.begin(), archive.end());
        // Ends are exclusive and cumulative: archives of 2, 0 and 3 files store 2, 2 and 5, so
        // filesOf(1) is empty and filesOf(2) covers 2 to 4.
        m_archiveEnds.push_back(m_names.size());
    }
    m_files.resize(m_names.size());
}

std::ranges::iota_view<std::size_t, std::size_t> HeldFiles::filesOf(std::size_t archive) const
{
    return {archive == 0 ? 0 : m_archiveEnds.at(archive - 1), m_archiveEnds.at(archive)};
}

void HeldFiles::hold(std::size_t archive)
{
    // A second holding would take the file as it is then, and its deliveries would not all send the same bytes.
    if (m_held == archive)
        return;
    // This must come before m_held changes, since release finds the files to close through the old
    // value.
    release();
    m_held = archive;
    for (const std::size_t index : filesOf(archive))
        open(index);
}

void HeldFiles::release()
{
    if (!m_held)
        return;
    for (const std::size_t index : filesOf(*m_held)) {
        if (const VXStreamPtr stream = std::exchange(m_files[index].stream, nullptr))
            stream->close();
    }
    m_held.reset();
}

void HeldFiles::open(std::size_t index)
{
    Held& held = m_files[index];
    VXUINT32 status = VX_S_OK;
    // Cleared first, so that a value other than 0 afterwards stems from this opening; it is copied
    // at once because later calls may overwrite it.
    errno = 0;
    held.stream = vxCreateFileStream(m_names[index], VX_OPEN_FOR_READ, VX_SHARE_READ, VX_OPEN_EXISTING, &status);
    const int error = errno;
    if (auto* file = vx_qi<FileStream>(held.stream))
        held.version = versionOf(file->status());
    else if (!held.stream)
        held.failure = error != 0 ? VXString(std::strerror(error)) : VXString(vxGetErrorMessage(status));
}

std::optional<struct stat> HeldFiles::statusOf(std::size_t index) const
{
    auto* file = vx_qi<FileStream>(m_files[index].stream);
    if (!file)
        return std::nullopt;
    return file->status();
}

// The deliveries share one stream and its position, so each must finish reading before the next
// one rewinds it.
VXStream* HeldFiles::rewound(std::size_t index) const
{
    VXStream* const file = m_files.at(index).stream;
    if (file)
        file->seek(0, VX_SEEK_DIR_BEGIN);
    return file;
}

VXUINT64 HeldFiles::size(std::size_t index) const
{
    const std::optional<FileVersion>& version = m_files.at(index).version;
    return version ? version->size : 0;
}

// Ask while the archive is held: after release the stream is null, and the answer would be that
// the file could not be opened.
VXString HeldFiles::whyNotAsOpened(std::size_t index, std::optional<VXUINT64> read) const
{
    const Held& held = m_files.at(index);
    if (!held.stream)
        return held.failure.isEmpty() ? VXString(L"it could not be opened") : held.failure;
    const std::optional<struct stat> now = statusOf(index);
    const VXUINT64 opened = size(index);
    if (now && static_cast<VXUINT64>(now->st_size) != opened)
        return L"it had " + bytes(opened) + L" when the run opened it, and has " + bytes(now->st_size) + L" now";
    // The sizes are equal here, so only the rest of the version can reveal a rewrite of the same
    // length.
    if (now && versionOf(*now) != held.version)
        return L"it was written to after the run opened it, and still has " + bytes(opened);
    if (read && *read != opened)
        return L"it had " + bytes(opened) + L" when the run opened it, of which " + bytes(*read) + L" could be read";
    return {};
}

VXString HeldFiles::whyNotStillSent(const VXString& name) const
{
    const auto found = std::ranges::find(m_names, name);
    if (found == m_names.end())
        return L"it was not sent";
    const auto index = static_cast<std::size_t>(found - m_names.begin());
    const std::optional<FileVersion>& sent = m_files[index].version;
    if (!sent)
        return L"it could not be opened to be sent";
    const std::optional<FileVersion> now = versionOfFile(name);
    if (now == sent)
        return {};
    if (now && now->identity != sent->identity)
        return L"another file took its name after it was sent";
    if (now)
        return L"it changed after it was sent";
    // Only the file itself, while it is held, tells whether it still has a name elsewhere.
    const std::optional<struct stat> status = statusOf(index);
    if (!status)
        return L"it was removed or renamed after it was sent";
    // A link count of 0 means that no name is left; otherwise some name still leads to the file.
    return status->st_nlink == 0 ? L"it was removed after it was sent" : L"it was renamed after it was sent";
}
