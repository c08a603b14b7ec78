#pragma once

#include "fs/BackgroundSync.h"
#include "fs/Descriptor.h"
#include "fs/FileStatus.h"
#include "fs/NamelessFile.h"
#include "fs/ReadBlocks.h"

#include <Arcavel/VXFileStream.h>
#include <Arcavel/VXString.h>

#include <memory>
#include <optional>
#include <source_location>
#include <string>

/// The stream over a file, driven through a stdio handle. VXFileStream states the contract.
class FileStream final : public VXInterface<FileStream, VX_IID_FILE_STREAM_IMPL, VXFileStream, VXExtraStat> {
public:
    /// See vxCreateFileStream.
    static VXStreamPtr create(VXCSTR pathName, VXUINT32 access, VXUINT32 share, VXUINT32 createFlags,
                              VXUINT32* status = nullptr, const VXStat* stat = nullptr, VXUINT16 flags = 0);
    /// Over an open handle; `name` may be null.
    static VXStreamPtr create(FILE* file, VXUINT16 flags, VXCSTR name = nullptr);
    /// A new private file, open for reading and writing, in `tempPath` or, failing that, in the temporary folder.
    static VXStreamPtr createTemp(VXCSTR tempPath, VXUINT32* status = nullptr, VXUINT16 flags = 0);
    /// Whether a file that is made to take another's place is synced in the background while it is written.
    enum class Writeback {
        behind,
        left, ///< to the system, as for any file that is written
    };
    /// The same in the folder of `pathName` and nowhere else, so that it can be renamed over that file. Its name tells
    /// whose it is (SiblingName), so that a run that holds that file can remove one that a killed run left.
    static VXStreamPtr createSibling(VXCSTR pathName, VXUINT32* status = nullptr, VXUINT16 flags = 0,
                                     Writeback writeback = Writeback::behind);
    /// The same, without a name where the system can, until takeName gives it one: a killed run leaves nothing.
    static VXStreamPtr createNamelessSibling(VXCSTR pathName, VXUINT32* status = nullptr,
                                             Writeback writeback = Writeback::behind);
    /// A file that an extraction writes to take the place of `pathName`, left to the system's writeback. Without a name
    /// where the system can, with the permissions of a new file; else beside it under a name of its own, for its owner
    /// alone and held against the runs that remove what killed runs left (SiblingName::createHeld).
    static VXStreamPtr createReplacement(VXCSTR pathName, VXUINT32* status);

    FileStream(VXCSTR name, VXUINT32 access, VXUINT32 share, VXUINT32 create, VXUINT16 flags);
    ~FileStream() override;

    VXUINT32 read(void* buffer, VXUINT32 size) override;
    /// The reading of a stream with blocks.
    VXUINT32 readBlocks(void* buffer, VXUINT32 size);
    VXUINT32 write(const void* buffer, VXUINT32 size) override;
    void flush() override;
    VXUINT64 seek(VXINT64 offset, VX_SEEK_DIR origin, VXUINT32 segment = VX_SEEK_SEGMENT_CURRENT) override;
    VXBOOL isOpen() override { return m_file != nullptr; }
    VXStreamPtr clone() override;
    void close() override;
    VXBOOL setSize(VXUINT64 size) override;
    VXUINT32 getStat(VXStat* stat = nullptr) override { return getExtraStat(stat, nullptr); }
    VXBOOL reserve(VXUINT32 size, VXUINT32 extra = 0) override;

    const VXString& getFileName() const override { return m_fileName; }
    void setFileName(VXCSTR name) override;
    VXUINT16 getFlags() const override { return m_flags; }
    VXUINT32 open(const VXStat* stat = nullptr) override;
    void sync() override;
    VXUINT32 getExtraStat(VXStat* stat, Info* info) override;

    /// A temporary file that is not deleted on close is made without a name where the system can, so that a killed
    /// run leaves nothing. This is that file while it is open and has no name yet; null otherwise.
    const NamelessFile* nameless() const;
    /// Gives the file without a name a private name in the folder that it was made in, to be renamed or copied from.
    /// Does nothing to a file that has a name. Raises when no name can be given.
    void takeName();
    /// Gives it the name `pathName`, which must be free and on the file system where it was made. The errno of the
    /// failure, 0 when it has the name; it has none still after a failure.
    int takeName(VXCSTR pathName);
    /// The same with a new private name in `folder`.
    int takeNameIn(const std::string& folder);
    /// The same with a new private name beside the file `pathName`, which tells whose it is (SiblingName).
    int takeNameBeside(VXCSTR pathName);
    /// The descriptor of the open file, for what is done to the file itself; it stays this stream's to close.
    int descriptor() const;
    /// A name by which the open file of this stream can be opened, for as long as it is open, whatever its name.
    VXString handlePath() const;
    /// The size, permissions, owner and times of the open file, with everything written so far.
    struct stat status();
    /// Closes the stream and removes the file: one without a name just goes, one with a name loses it.
    void discard();

    /// Flushes, then does what VXFileSystem::setFileStat does, to the open file whatever its name leads to by now.
    /// Returns the permissions that the file system did not keep, if any.
    std::optional<ModeNotKept> setFileStat(const VXStat& stat, VXUINT32 flags);

private:
    /// What the handle did last. Stdio wants a flush or a seek between reading and writing.
    enum class Transfer {
        none,
        read,
        write,
    };

    void requireOpen(std::source_location where = std::source_location::current()) const;
    /// The stdio buffer of a handle that the stream opens itself.
    static constexpr std::size_t kBufferSize = 64 * 1024;

    void adoptOwnHandle(FILE* file, bool isNewFile = false, std::size_t bufferSize = kBufferSize);
    void adoptHandle(FILE* file, VXINT64 position);
    VXUINT32 openCreatingParents(const VXStat* stat);
    VXStreamPtr cloneUnlinked();
    bool openNameless(const std::string& folder, std::size_t bufferSize = kBufferSize, mode_t mode = S_IRUSR | S_IWUSR);
    void adoptName(const std::string& name);
    void forgetNameless();
    /// What a failure names: the file, or the temporary folder of a temporary file that has not taken a name.
    const VXString& nameForErrors() const;
    void flushWrites();
    void flushHandle();
    void startWritebackIfDue();
    void stopBackgroundSync();
    void noteWriteFailure();
    void noteSyncFailure(int error);
    void raiseIfWriteFailed(std::source_location where = std::source_location::current()) const;
    VXUINT64 resolveSeek(VXINT64 offset, VX_SEEK_DIR origin);
    VXUINT64 measureSize();
    void positionHandle(VXUINT64 position);
    bool skipAhead(VXUINT64 position);
    bool moveWithinReadBuffer(VXUINT64 position);
    void truncateAtPosition();
    VXUINT32 capabilities() const;
    void releaseHandle();

    VXString m_fileName;
    FILE* m_file = nullptr;
    std::unique_ptr<char[]> m_buffer; ///< only for a handle that this stream opened, and so has to itself
    VXUINT32 m_access;
    VXUINT32 m_share;
    VXUINT32 m_create;
    VXUINT16 m_flags;
    VXUINT64 m_currentPos = 0;
    Transfer m_lastTransfer = Transfer::none;
    VXUINT32 m_writeError = 0;  ///< the code of the first write that failed
    int m_writeSystemError = 0; ///< and its errno
    bool m_isNewFile = false;   ///< the open created the file
    /// Set for a file that is synced when complete: it is then synced in the background while the rest is still
    /// being made.
    bool m_writesBehind = false;
    /// Deleted when made, so that not even a kill leaves it behind: it is reached through the handle alone.
    bool m_unlinked = false;
    /// A temporary file that has not had a name yet, while it is open; its descriptor is the handle's.
    std::optional<NamelessFile> m_nameless;
    std::string m_namelessIn;                         ///< and the folder that it was made in
    VXString m_folderName;                            ///< the temporary folder of a temporary file
    VXUINT64 m_unsentBytes = 0;                       ///< written since the last background sync was asked for
    std::unique_ptr<BackgroundSync> m_backgroundSync; ///< from the first step of a file that writes behind
    /// With VX_FILE_STREAM_READ_BLOCKS, for a file opened only for reading: it then reads by position, and stdio
    /// only opens and closes the file.
    std::unique_ptr<ReadBlocks> m_blocks;
    bool m_blocksAtEnd = false; ///< the last read through the blocks came to the end of the file
};
