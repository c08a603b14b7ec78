#include "fs/FileStream.h"

#include "fs/Descriptor.h"
#include "fs/FileStatus.h"
#include "fs/FileSystem.h"
#include "fs/NamelessFile.h"
#include "fs/PathText.h"
#include "fs/SiblingName.h"

#include <Arcavel/VXFileException.h>

#include <array>
#include <cerrno>
#include <cstdlib>
#include <random>
#include <string_view>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

/// An archive written beside the old one goes to the kernel in larger writes, which cost it less for each byte
/// than writes of the usual buffer's size, because it can then take the page cache in larger pieces.
constexpr size_t kSiblingBufferSize = 1024 * 1024;
/// How much a file that is synced at the end gathers before a sync of it is started in the background.
constexpr VXUINT64 kWritebackStep = 8 * 1024 * 1024;
constexpr VXUINT64 kUnknownPosition = VXUINT64_MAX;
/// The flags that may come with a create disposition.
constexpr VXUINT32 kCreateFlags = VX_CREATE_PRIVATE | VX_CREATE_NO_FOLLOW | VX_CREATE_PATH;
/// The access mode of a caller's handle, which may be open for anything.
constexpr VXUINT32 kUnknownAccess = 0;
/// How a stream without a name describes itself.
constexpr VXUINT32 kNamelessAttributes =
    vxAttributesOfMode(S_IFREG | S_IRUSR | S_IWUSR | S_IRGRP | S_IROTH) | VX_ATTR_NORMAL;

bool isSpecialFile(VXUINT32 mode)
{
    return S_ISFIFO(mode) || S_ISCHR(mode) || S_ISBLK(mode) || S_ISSOCK(mode);
}

bool isRegularFile(FILE* file)
{
    struct stat status {};
    return fstat(fileno(file), &status) == 0 && S_ISREG(status.st_mode);
}

/// In append mode everything is written at the end, wherever the handle was put.
bool onlyAppends(FILE* file)
{
    const int flags = fcntl(fileno(file), F_GETFL);
    return flags >= 0 && (flags & O_APPEND);
}

/// Reports the result of opening through `status` if there is one, else a failure by raising.
bool reportOpening(VXUINT32 result, VXUINT32* status, VXCSTR name, int systemError = 0,
                   std::source_location where = std::source_location::current())
{
    if (status)
        *status = result;
    else if (result != VX_S_OK)
        vxRaiseFile(result, name, systemError, where);
    return result == VX_S_OK;
}

/// Makes a file of a new name beside `path`, for its owner alone, whose name comes back through `name`; -1 with errno
/// when none can be made.
Descriptor createSiblingFile(const std::string& path, std::string& name)
{
    constexpr int kAttempts = 100;
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        name = SiblingName::make(path);
        Descriptor made(::open(name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, S_IRUSR | S_IWUSR));
        if (made || errno != EEXIST)
            return made;
    }
    return Descriptor(-1);
}

} // namespace

FileStream::FileStream(VXCSTR name, VXUINT32 access, VXUINT32 share, VXUINT32 create, VXUINT16 flags)
    : m_fileName(name), m_access(access), m_share(share), m_create(create), m_flags(flags)
{}

FileStream::~FileStream()
{
    try {
        releaseHandle();
    } catch (...) {
        // Only an explicit `close` has someone to tell.
    }
}

VXStreamPtr FileStream::create(VXCSTR pathName, VXUINT32 access, VXUINT32 share, VXUINT32 createFlags, VXUINT32* status,
                               const VXStat* stat, VXUINT16 flags)
{
    VX_RAISE_IF(!pathName || !*pathName, VX_E_INVALID_PARAMETER, "!pathName || *pathName == '\\0'");
    const auto stream = vxMake<FileStream>(pathName, access, share, createFlags & ~VX_CREATE_PATH, flags);
    const VXUINT32 result = createFlags & VX_CREATE_PATH ? stream->openCreatingParents(stat) : stream->open(stat);
    return reportOpening(result, status, pathName) ? VXStreamPtr(stream) : VXStreamPtr();
}

VXStreamPtr FileStream::create(FILE* file, VXUINT16 flags, VXCSTR name)
{
    VX_RAISE_IF(!file, VX_E_INVALID_PARAMETER, "hFile == __null");
    const auto stream = vxMake<FileStream>(name, kUnknownAccess, VX_SHARE_NONE, VX_OPEN_EXISTING, flags);
    stream->adoptHandle(file, ftello(file));
    return stream;
}

VXStreamPtr FileStream::createTemp(VXCSTR tempPath, VXUINT32* status, VXUINT16 flags)
{
    VX_RAISE_IF(!tempPath || !*tempPath, VX_E_INVALID_PARAMETER, "tempPath == __null || *tempPath == L'\\0'");
    const auto stream = vxMake<FileStream>(nullptr, VX_OPEN_FOR_READ_WRITE, VX_SHARE_NONE, VX_CREATE_ALWAYS, flags);
    if (stream->openNameless(vxNarrow(tempPath))) {
        // A failure names the folder where it lies, which may be the one that is full.
        stream->m_folderName = tempPath;
        if (flags & VX_FILE_STREAM_DELETE_ON_CLOSE) {
            // It goes with its last descriptor, and is never to have a name.
            stream->m_flags &= ~VX_FILE_STREAM_DELETE_ON_CLOSE;
            stream->forgetNameless();
            stream->m_namelessIn.clear();
        }
        return stream;
    }
    FILE* file = nullptr;
    VXUINT32 result = VX_S_OK;
    try {
        result = g_pFileSystem->getTempFile(&file, stream->m_fileName, tempPath);
    } catch (const VXFileException& failure) {
        if (!status)
            throw;
        result = failure.getStatus();
    }
    if (!reportOpening(result, status, stream->m_fileName))
        return {};
    stream->adoptOwnHandle(file);
    // Where the system makes no file without a name (NFS, FUSE), it has one from the start; a failure still names
    // the folder, which is the one to make room in, rather than a name that nobody knows.
    std::wstring folder(folderPartOf(vxView(stream->m_fileName)));
    dropTrailingSlashes(folder);
    stream->m_folderName = VXString(folder);
    if ((flags & VX_FILE_STREAM_DELETE_ON_CLOSE) && unlink(vxNarrow(stream->m_fileName).c_str()) == 0) {
        // The name may be another's by the time this closes.
        stream->m_flags &= ~VX_FILE_STREAM_DELETE_ON_CLOSE;
        stream->m_unlinked = true;
    }
    return stream;
}

bool FileStream::openNameless(const std::string& folder, std::size_t bufferSize, mode_t mode)
{
    std::optional<NamelessFile> nameless = NamelessFile::create(folder, mode);
    FILE* file = nameless ? fdopen(nameless->descriptor(), "w+") : nullptr;
    if (!file)
        return false;
    adoptOwnHandle(file, true, bufferSize);
    m_unlinked = true;
    m_nameless = std::move(nameless);
    m_namelessIn = folder;
    return true;
}

const NamelessFile* FileStream::nameless() const
{
    return m_file && m_nameless ? &*m_nameless : nullptr;
}

void FileStream::takeName()
{
    if (!nameless())
        return;
    if (const int error = takeNameIn(m_namelessIn); error != 0)
        vxRaiseSystemError(VXString(m_namelessIn), error);
}

int FileStream::takeName(VXCSTR pathName)
{
    VX_RAISE_IF(!nameless() || !pathName, VX_E_INVALID_PARAMETER, "!nameless() || !pathName");
    const std::string name = vxNarrow(pathName);
    if (const int error = m_nameless->linkTo(name); error != 0)
        return error;
    adoptName(name);
    return 0;
}

int FileStream::takeNameBeside(VXCSTR pathName)
{
    VX_RAISE_IF(!nameless() || !pathName, VX_E_INVALID_PARAMETER, "!nameless() || !pathName");
    std::string name;
    if (const int error = m_nameless->linkBeside(vxNarrow(pathName), name); error != 0)
        return error;
    adoptName(name);
    return 0;
}

int FileStream::takeNameIn(const std::string& folder)
{
    VX_RAISE_IF(!nameless(), VX_E_INVALID_PARAMETER, "!nameless()");
    std::string name;
    if (const int error = m_nameless->linkPrivately(folder, name); error != 0)
        return error;
    adoptName(name);
    return 0;
}

void FileStream::adoptName(const std::string& name)
{
    m_fileName = VXString(name);
    // It is a file of its own now, which a failure names.
    m_folderName = VXString();
    forgetNameless();
    m_namelessIn.clear();
    m_unlinked = false;
}

const VXString& FileStream::nameForErrors() const
{
    return m_folderName.isEmpty() ? m_fileName : m_folderName;
}

void FileStream::forgetNameless()
{
    // The descriptor is the handle's, which closes it.
    if (m_nameless)
        std::move(*m_nameless).release().release();
    m_nameless.reset();
}

int FileStream::descriptor() const
{
    requireOpen();
    return fileno(m_file);
}

VXString FileStream::handlePath() const
{
    requireOpen();
    return VXString(NamelessFile::pathOf(fileno(m_file)));
}

struct stat FileStream::status()
{
    requireOpen();
    flushWrites();
    struct stat status {};
    if (fstat(fileno(m_file), &status) != 0)
        vxRaiseSystemError(nameForErrors(), errno);
    return status;
}

void FileStream::discard()
{
    const bool hasName = !m_unlinked && !m_fileName.isEmpty() && !(m_flags & VX_FILE_STREAM_NO_CLOSE);
    releaseHandle();
    if (hasName)
        unlink(vxNarrow(m_fileName).c_str());
}

VXStreamPtr FileStream::createSibling(VXCSTR pathName, VXUINT32* status, VXUINT16 flags, Writeback writeback)
{
    VX_RAISE_IF(!pathName || !*pathName, VX_E_INVALID_PARAMETER, "!pathName || *pathName == '\\0'");
    const auto stream = vxMake<FileStream>(nullptr, VX_OPEN_FOR_READ_WRITE, VX_SHARE_NONE, VX_CREATE_ALWAYS, flags);
    std::string name;
    Descriptor descriptor = createSiblingFile(vxNarrow(pathName), name);
    FILE* file = descriptor ? fdopen(descriptor.get(), "w+") : nullptr;
    const int error = file ? 0 : errno;
    if (!reportOpening(file ? VX_S_OK : vxLookupError(error), status, pathName, error))
        return {};
    descriptor.release();
    stream->adoptOwnHandle(file, false, kSiblingBufferSize);
    stream->m_fileName = VXString(name);
    // The sibling replaces the archive only once it is on the disk.
    stream->m_writesBehind = writeback == Writeback::behind;
    return stream;
}

VXStreamPtr FileStream::createNamelessSibling(VXCSTR pathName, VXUINT32* status, Writeback writeback)
{
    VX_RAISE_IF(!pathName || !*pathName, VX_E_INVALID_PARAMETER, "!pathName || *pathName == '\\0'");
    const auto stream = vxMake<FileStream>(nullptr, VX_OPEN_FOR_READ_WRITE, VX_SHARE_NONE, VX_CREATE_ALWAYS, 0);
    const std::wstring folder(folderPartOf(pathName));
    if (!stream->openNameless(folder.empty() ? "." : vxNarrow(folder.c_str()), kSiblingBufferSize))
        return createSibling(pathName, status, 0, writeback);
    stream->m_writesBehind = writeback == Writeback::behind;
    return stream;
}

VXStreamPtr FileStream::createReplacement(VXCSTR pathName, VXUINT32* status)
{
    VX_RAISE_IF(!pathName || !*pathName, VX_E_INVALID_PARAMETER, "!pathName || *pathName == '\\0'");
    // Made as a new file is, so that its permissions are most likely those it is to have, and need no change.
    const auto stream = vxMake<FileStream>(nullptr, VX_OPEN_FOR_READ_WRITE, VX_SHARE_NONE, VX_CREATE_NEW, 0);
    const std::wstring folder(folderPartOf(pathName));
    if (stream->openNameless(folder.empty() ? "." : vxNarrow(folder.c_str()), kBufferSize, DEFFILEMODE)) {
        stream->m_isNewFile = true;
        return stream;
    }
    const int namelessError = errno;
    std::string name;
    Descriptor descriptor = SiblingName::createHeld(vxNarrow(pathName), name);
    FILE* file = descriptor ? fdopen(descriptor.get(), "w+") : nullptr;
    // Where the nameless file failed for want of room, the named one fails alike, and the first reason is the one.
    const int error = file ? 0 : namelessError == ENOSPC || namelessError == EDQUOT ? namelessError : errno;
    if (!reportOpening(file ? VX_S_OK : vxLookupError(error), status, pathName, error))
        return {};
    descriptor.release();
    stream->adoptOwnHandle(file);
    stream->m_fileName = VXString(name);
    return stream;
}

void FileStream::setFileName(VXCSTR name)
{
    VX_RAISE_IF(!name || !*name || isOpen(), VX_E_INVALID_PARAMETER,
                "(name == __null) || (*name == L'\\0') || isOpen()");
    m_fileName = name;
}

VXUINT32 FileStream::open(const VXStat* stat)
{
    close();
    FILE* file = nullptr;
    const VXUINT32 result = FileSystem::openFile(&file, m_fileName, m_access, m_share, m_create, 0, stat);
    if (result == VX_S_OK && stat && isSpecialFile(stat->getMode()))
        m_flags |= VX_FILE_STREAM_SPECIAL;
    m_isNewFile = file && (m_create & ~kCreateFlags) == VX_CREATE_NEW;
    if (file)
        adoptOwnHandle(file, m_isNewFile);
    return result;
}

VXUINT32 FileStream::openCreatingParents(const VXStat* stat)
{
    const VXUINT32 result = open(stat);
    if (result != VX_E_FILE_NOT_FOUND && result != VX_E_FILE_PATH_NOT_FOUND)
        return result;
    const std::wstring folder(folderPartOf(vxView(m_fileName)));
    if (folder.empty())
        return result;
    // A folder that cannot be made is the cause, rather than the file that is then missing.
    return g_pFileSystem->createFolder(folder.c_str()) ? open(stat) : vxLookupError(errno);
}

void FileStream::adoptOwnHandle(FILE* file, bool isNewFile, std::size_t bufferSize)
{
    // A file that the open itself created is a regular one, and empty: no system call needs to tell where it stands.
    adoptHandle(file, isNewFile ? 0 : lseek(fileno(file), 0, SEEK_CUR));
    // With this flag the handle outlives the stream, and so would outlive a buffer of ours.
    if (m_flags & VX_FILE_STREAM_NO_CLOSE)
        return;
    if ((m_flags & VX_FILE_STREAM_READ_BLOCKS) && m_access == VX_OPEN_FOR_READ && !(m_flags & VX_FILE_STREAM_SPECIAL)) {
        m_blocks = std::make_unique<ReadBlocks>();
        m_blocksAtEnd = false;
        return;
    }
    m_buffer = std::make_unique_for_overwrite<char[]>(bufferSize);
    setvbuf(file, m_buffer.get(), _IOFBF, bufferSize);
}

void FileStream::adoptHandle(FILE* file, VXINT64 position)
{
    m_file = file;
    m_currentPos = position < 0 ? 0 : position;
    if (position < 0)
        m_flags |= VX_FILE_STREAM_SPECIAL;
    m_lastTransfer = Transfer::none;
    m_writeError = VX_S_OK;
    m_writeSystemError = 0;
}

void FileStream::requireOpen(std::source_location where) const
{
    if (!m_file)
        vxRaise(VX_E_STREAM_CLOSED, "m_hFile == VX_INVALID_HANDLE", where);
}

VXUINT32 FileStream::read(void* buffer, VXUINT32 size)
{
    requireOpen();
    VX_RAISE_IF(!buffer, VX_E_INVALID_PARAMETER, "pBuffer == __null");
    if (m_blocks)
        return readBlocks(buffer, size);
    flushWrites();
    m_lastTransfer = Transfer::read;
    const auto count = static_cast<VXUINT32>(fread(buffer, 1, size, m_file));
    m_currentPos += count;
    if (count < size && ferror(m_file)) {
        const int error = errno;
        clearerr(m_file);
        vxRaiseFile(VX_E_FILE_CANNOT_READ, nameForErrors(), error);
    }
    return count;
}

VXUINT32 FileStream::readBlocks(void* buffer, VXUINT32 size)
{
    const std::ptrdiff_t count = m_blocks->read(fileno(m_file), m_currentPos, buffer, size);
    if (count < 0 && errno == ESPIPE && m_currentPos == 0) {
        // Not a file that can be read by position after all: stdio reads it as it comes.
        m_blocks.reset();
        m_flags |= VX_FILE_STREAM_SPECIAL;
        return read(buffer, size);
    }
    if (count < 0)
        vxRaiseFile(VX_E_FILE_CANNOT_READ, nameForErrors(), errno);
    m_currentPos += static_cast<VXUINT64>(count);
    m_blocksAtEnd = static_cast<VXUINT32>(count) < size;
    return static_cast<VXUINT32>(count);
}

VXUINT32 FileStream::write(const void* buffer, VXUINT32 size)
{
    requireOpen();
    if (size == 0)
        return 0;
    VX_RAISE_IF(!buffer, VX_E_INVALID_PARAMETER, "pBuffer == __null");
    raiseIfWriteFailed();
    if (m_lastTransfer == Transfer::read && !(m_flags & VX_FILE_STREAM_SPECIAL))
        positionHandle(m_currentPos);
    m_lastTransfer = Transfer::write;

    errno = 0;
    const size_t count = fwrite(buffer, 1, size, m_file);
    m_currentPos += count;
    if (count < size || ferror(m_file))
        noteWriteFailure();
    raiseIfWriteFailed();
    m_unsentBytes += count;
    startWritebackIfDue();
    return size;
}

void FileStream::startWritebackIfDue()
{
    if (!m_writesBehind || m_unsentBytes < kWritebackStep)
        return;
    m_unsentBytes = 0;
    flushHandle();
    raiseIfWriteFailed();
    // On a virtual disk most of a sync is the host writing its cache, which takes as long as the data that is new
    // since the last one; syncing along the way leaves only the last step to the final sync.
    if (!m_backgroundSync)
        m_backgroundSync = std::make_unique<BackgroundSync>(fileno(m_file));
    else if (const int error = m_backgroundSync->error())
        noteSyncFailure(error);
    raiseIfWriteFailed();
    m_backgroundSync->request();
}

void FileStream::stopBackgroundSync()
{
    if (!m_backgroundSync)
        return;
    const int error = m_backgroundSync->finish();
    m_backgroundSync.reset();
    if (error)
        noteSyncFailure(error);
}

void FileStream::flush()
{
    if (!m_file)
        return;
    flushHandle();
    raiseIfWriteFailed();
}

void FileStream::flushWrites()
{
    if (m_lastTransfer == Transfer::write)
        flush();
}

void FileStream::flushHandle()
{
    if (m_access == VX_OPEN_FOR_READ || m_lastTransfer == Transfer::read)
        return;
    errno = 0;
    if (fflush(m_file) != 0 || ferror(m_file))
        noteWriteFailure();
    m_lastTransfer = Transfer::none;
}

void FileStream::noteWriteFailure()
{
    if (m_writeError != VX_S_OK)
        return;
    const VXUINT32 code = vxLookupError(errno);
    m_writeError = code == VX_S_OK || code == VX_E_FILE_ERROR ? VX_E_FILE_CANNOT_WRITE : code;
    m_writeSystemError = errno;
}

void FileStream::raiseIfWriteFailed(std::source_location where) const
{
    if (m_writeError != VX_S_OK)
        vxRaiseFile(m_writeError, nameForErrors(), m_writeSystemError, where);
}

void FileStream::sync()
{
    requireOpen();
    flush();
    // EINVAL comes from pipes, terminals and the like, which have no disk to wait for.
    if (fdatasync(fileno(m_file)) != 0 && errno != EINVAL) {
        m_writeError = VX_E_FILE_CANNOT_WRITE;
        m_writeSystemError = errno;
        vxRaiseFile(m_writeError, nameForErrors(), m_writeSystemError);
    }
    // A sync in the background may have taken the failure that this one no longer sees.
    stopBackgroundSync();
    raiseIfWriteFailed();
}

void FileStream::noteSyncFailure(int error)
{
    if (m_writeError == VX_S_OK && error != EINVAL) {
        m_writeError = VX_E_FILE_CANNOT_WRITE;
        m_writeSystemError = error;
    }
}

VXUINT64 FileStream::seek(VXINT64 offset, VX_SEEK_DIR origin, VXUINT32 segment)
{
    requireOpen();
    const bool isTell = offset == 0 && origin == VX_SEEK_DIR_CURRENT;
    if (m_flags & VX_FILE_STREAM_SPECIAL) {
        VX_RAISE_IF(!isTell, VX_E_STREAM_CANNOT_SEEK, "offset != 0 || origin != VX_SEEK_DIR_CURRENT");
        return m_currentPos;
    }
    VX_RAISE_IF(segment != 0 && segment != VX_SEEK_SEGMENT_CURRENT && segment != VX_SEEK_SEGMENT_LAST,
                VX_E_STREAM_CANNOT_SEEK,
                "segment != 0 && segment != VX_SEEK_SEGMENT_CURRENT && segment != VX_SEEK_SEGMENT_LAST");
    if (isTell)
        return m_currentPos;

    flushWrites();
    const VXUINT64 target = resolveSeek(offset, origin);
    if (m_blocks) {
        m_currentPos = target;
        m_blocksAtEnd = false;
        return m_currentPos;
    }
    const bool standsThere = m_buffer && target == m_currentPos && !feof(m_file);
    if (!standsThere && !moveWithinReadBuffer(target) && !skipAhead(target))
        positionHandle(target);
    return m_currentPos;
}

/// An extraction hops between the entries of one folder, which lie close together but in another order. A seek
/// through stdio always costs a system call, even to bytes that are in its buffer: it puts the descriptor back where
/// the buffer ends. Here the C library's own read pointer is moved instead, as its seek does for such a target.
bool FileStream::moveWithinReadBuffer(VXUINT64 position)
{
#if defined(__GLIBC__)
    // A handle that writes, or one that holds pushed-back bytes, keeps other state in the same buffer.
    if (!m_buffer || m_lastTransfer != Transfer::read || m_access != VX_OPEN_FOR_READ || m_file->_IO_save_base)
        return false;
    const auto passed = static_cast<VXUINT64>(m_file->_IO_read_ptr - m_file->_IO_read_base);
    const auto ahead = static_cast<VXUINT64>(m_file->_IO_read_end - m_file->_IO_read_ptr);
    if (position + passed < m_currentPos || position >= m_currentPos + ahead)
        return false;
    m_file->_IO_read_ptr += static_cast<VXINT64>(position - m_currentPos);
    m_file->_flags &= ~_IO_EOF_SEEN;
    m_currentPos = position;
    return true;
#else
    (void)position;
    return false;
#endif
}

/// A reader that hops from header to header moves a little way forward each time. Reading past those bytes costs a
/// copy out of the buffer, where a seek would cost a system call each time.
bool FileStream::skipAhead(VXUINT64 position)
{
    constexpr VXUINT64 kShortSkip = 8 * 1024;
    if (!m_buffer || m_lastTransfer != Transfer::read || position <= m_currentPos ||
        position - m_currentPos > kShortSkip || feof(m_file))
        return false;
    std::array<char, kShortSkip> passed;
    const auto wanted = static_cast<size_t>(position - m_currentPos);
    const size_t count = fread(passed.data(), 1, wanted, m_file);
    m_currentPos += count;
    if (count == wanted)
        return true;
    // The end or a failure came first: the seek decides, as it would have.
    clearerr(m_file);
    return false;
}

VXUINT64 FileStream::resolveSeek(VXINT64 offset, VX_SEEK_DIR origin)
{
    const auto distance = static_cast<VXUINT64>(offset);
    switch (origin) {
    case VX_SEEK_DIR_BEGIN:
        VX_RAISE_IF(offset < 0, VX_E_STREAM_CANNOT_SEEK, "offset < 0");
        return distance;
    case VX_SEEK_DIR_CURRENT:
        VX_RAISE_IF(offset < 0 && 0 - distance > m_currentPos, VX_E_STREAM_CANNOT_SEEK,
                    "static_cast<VXUINT64>(0 - offset) > m_currentPos");
        return m_currentPos + distance;
    case VX_SEEK_DIR_END: {
        const VXUINT64 size = measureSize();
        VX_RAISE_IF(offset < 0 && 0 - distance > size, VX_E_STREAM_CANNOT_SEEK, "(size + offset) < 0");
        return size + distance;
    }
    }
    return m_currentPos;
}

VXUINT64 FileStream::measureSize()
{
    // A status call would not do: a block device shows its size only to a seek.
    const off_t size = fseeko(m_file, 0, SEEK_END) == 0 ? ftello(m_file) : -1;
    if (size < 0)
        vxRaiseSystemError(nameForErrors(), errno);
    positionHandle(m_currentPos == kUnknownPosition ? 0 : m_currentPos);
    return size;
}

void FileStream::positionHandle(VXUINT64 position)
{
    m_lastTransfer = Transfer::none;
    m_currentPos = position;
    if (fseeko(m_file, static_cast<off_t>(position), SEEK_SET) != 0) {
        m_currentPos = kUnknownPosition;
        vxRaiseSystemError(nameForErrors(), errno);
    }
}

VXBOOL FileStream::setSize(VXUINT64 size)
{
    requireOpen();
    seek(static_cast<VXINT64>(size), VX_SEEK_DIR_BEGIN, VX_SEEK_SEGMENT_CURRENT);
    truncateAtPosition();
    return true;
}

VXBOOL FileStream::reserve(VXUINT32 size, VXUINT32)
{
    requireOpen();
    seek(size, VX_SEEK_DIR_CURRENT, VX_SEEK_SEGMENT_CURRENT);
    truncateAtPosition();
    return true;
}

void FileStream::truncateAtPosition()
{
    flushWrites();
    // Drops what was read ahead, as it may lie beyond the new end.
    fflush(m_file);
    if (ftruncate(fileno(m_file), static_cast<off_t>(m_currentPos)) == 0)
        return;
    if (const int error = errno; isRegularFile(m_file))
        vxRaiseSystemError(nameForErrors(), error);
}

VXStreamPtr FileStream::clone()
{
    if (m_unlinked) {
        flushWrites();
        return cloneUnlinked();
    }
    if (m_fileName.isEmpty())
        return {};
    flushWrites();
    VXStreamPtr copy = create(m_fileName, m_access, m_share, VX_OPEN_EXISTING);
    copy->seek(static_cast<VXINT64>(m_currentPos), VX_SEEK_DIR_BEGIN, 0);
    return copy;
}

VXStreamPtr FileStream::cloneUnlinked()
{
    VXUINT32 status = VX_S_OK;
    const VXStreamPtr copy = create(handlePath(), m_access, m_share, VX_OPEN_EXISTING, &status);
    if (!copy)
        return {};
    auto& twin = *vx_qi<FileStream>(copy);
    twin.m_fileName = m_fileName;
    twin.m_unlinked = true;
    copy->seek(static_cast<VXINT64>(m_currentPos), VX_SEEK_DIR_BEGIN, 0);
    return copy;
}

VXUINT32 FileStream::capabilities() const
{
    const bool seeks = !(m_flags & VX_FILE_STREAM_SPECIAL) && (m_buffer || m_blocks || !onlyAppends(m_file));
    VXUINT32 bits = seeks ? VX_STREAM_REWIND | VX_STREAM_SEEK : 0;
    if (m_access & VX_OPEN_FOR_READ)
        bits |= VX_STREAM_READ | VX_STREAM_STORED;
    if (m_access & VX_OPEN_FOR_WRITE)
        bits |= VX_STREAM_WRITE | (seeks ? VX_STREAM_RESIZE : 0);
    if (m_share & (VX_SHARE_READ | VX_SHARE_WRITE))
        bits |= VX_STREAM_SHARED;
    if (m_blocks ? m_blocksAtEnd : feof(m_file))
        bits |= VX_STREAM_EOF;
    return bits;
}

VXUINT32 FileStream::getExtraStat(VXStat* stat, Info* info)
{
    requireOpen();
    if (stat) {
        flushWrites();
        stat->setUsageMask(VX_STAT_NONE);
        if (m_fileName.isEmpty()) {
            stat->setAttributes(kNamelessAttributes);
        } else {
            VXString fullPath;
            g_pFileSystem->getFullPath(fullPath, m_fileName);
            stat->setName(fullPath);
        }
    }
    if (struct stat status{}; (stat || info) && fstat(fileno(m_file), &status) == 0) {
        if (stat && !m_fileName.isEmpty())
            *stat = status;
        if (info)
            *info = {status.st_dev, status.st_ino, status.st_nlink, static_cast<VXUINT64>(status.st_size),
                     nanosecondsOf(status.st_mtim)};
    }
    return capabilities();
}

std::optional<ModeNotKept> FileStream::setFileStat(const VXStat& stat, VXUINT32 flags)
{
    requireOpen();
    flush();
    StatusTarget target(fileno(m_file), m_fileName);
    if (m_isNewFile)
        target.noteCreationMode(FileSystem::modeOfNewFile(m_create));
    return target.apply(stat, flags);
}

void FileStream::close()
{
    if (!m_file)
        return;
    releaseHandle();
    raiseIfWriteFailed();
}

void FileStream::releaseHandle()
{
    if (!m_file)
        return;
    flushHandle();
    stopBackgroundSync();
    FILE* file = std::exchange(m_file, nullptr);
    forgetNameless();
    m_currentPos = 0;
    m_lastTransfer = Transfer::none;
    if (m_flags & VX_FILE_STREAM_NO_CLOSE)
        return;
    // Network file systems may report a failed write as late as this.
    if (!FileSystem::closeFile(file) && m_access != VX_OPEN_FOR_READ)
        noteWriteFailure();
    m_buffer.reset();
    m_blocks.reset();
    if (m_flags & VX_FILE_STREAM_DELETE_ON_CLOSE)
        unlink(vxNarrow(m_fileName).c_str());
}
