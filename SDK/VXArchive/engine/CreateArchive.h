#pragma once

#include "engine/ArchiveFiles.h"
#include "engine/TreeArchive.h"
#include "fs/FileStatus.h"

#include <Arcavel/VXArchiveFormats.h>
#include <Arcavel/VXCreateArchive.h>
#include <Arcavel/VXFileSystem.h>
#include <Arcavel/VXLock.h>

#include <map>
#include <vector>

class FileStream;
class OutputStream;
class VXFileStream;

/// The base of every archive writer. A format supplies `getArchiveType` and the item operations, ends `save` with
/// `makeExtractStream` and `abort` with `deleteArchive`. Interface ids that it does not know are asked of the output.
class CreateArchive : public VXInterface<CreateArchive, VX_IID_CREATE_ARCHIVE_IMPL, TreeArchive<VXCreateArchive>> {
public:
    CreateArchive();
    ~CreateArchive() override;

    /// `flags` become the archive flags; the output is sequential when the options say so or `stream` cannot seek.
    /// The context and the options may be null.
    virtual void initialize(VXSession* session, VXArchiveContext* context, VXStream* stream, VXArchiveOptions* options,
                            VXUINT32 flags);

    /// `addItemBegin` and `addItem`, where the item's `VX_ITEM_FLAG_STATE_MASK` bits come from `state`.
    /// `sourceName` is the file that the data come from, or null.
    virtual VXArchiveItem* addItemBeginEx(VXArchiveContext* context, VXStat& stat, VXArchiveFolder* folder,
                                          VXStreamPtr& data, VXItemOptions* options, VXUINT32 state) = 0;
    virtual VXArchiveItem* addItemEx(VXArchiveContext* context, VXStat& stat, VXArchiveFolder* folder,
                                     VXCSTR sourceName, VXStream* source, VXItemOptions* options, VXUINT32 state) = 0;

    VXArchiveItem* addItemBegin(VXArchiveContext* context, VXStat& stat, VXArchiveFolder* folder, VXStreamPtr& data,
                                VXItemOptions* options) override;
    VXArchiveItem* addItem(VXArchiveContext* context, VXStat& stat, VXArchiveFolder* folder, VXStream* source,
                           VXItemOptions* options) override;

    void* getInterface(VXUINT32 id) override;
    /// Takes only `NO_REOPEN` and, while the archive is empty, `CASE_SENSITIVE`.
    void setArchiveFlags(VXUINT32 flags) override;
    VXUINT32 getStat(VXStat* stat) override;
    void setComment(VXCSTR comment) override;
    VXPtr<VXArchiveRootFolder> getOuterArchive() override;

    /// Adds the file, link or special file `fileName`, which `stat` describes. A file that cannot be opened gives its
    /// error code and no item, and the archive's own file `VX_S_SKIP`. Thread-safe if the format's `addItemEx` is.
    /// `state` holds the item's `VX_ITEM_FLAG_STATE_MASK` bits, and `VX_ITEM_FLAG_DELETE_SOURCE` for a file that is
    /// to go after the save; the version read of such a file, or of one whose options move it, is kept for
    /// `getSourceVersion`.
    VXUINT32 performAddFile(VXArchiveContext* context, VXStat& stat, VXArchiveFolder* folder, VXCSTR fileName,
                            VXItemOptions* options, VXUINT32 state, VXArchiveItem** item);

    /// The status that the finished file gets.
    void setStat(const VXStat& stat) { m_archiveStat = stat; }
    /// The `VX_INSERT_*` flags with which items are filed.
    void setArchiveFolderFlags(VXUINT32 flags) { m_folderFlags = flags; }
    /// The output is a temporary file, which replaces `fileName` when the archive is saved.
    void setTargetArchive(VXCSTR fileName);
    /// Makes this the writer of an archive inside the one item of `outer`.
    void nestInside(CreateArchive* outer);
    /// Whether this writer's item is another archive, which then reports the progress.
    void setParentArchive(VXBOOL parent) { m_isParent = parent; }
    VXBOOL isParentArchive() const { return m_isParent; }

    /// The first failure to write the output, after which the archive cannot be finished; else `VX_S_OK`.
    VXUINT32 getOutputError() const;
    /// The regular files that the archive consists of, once it is saved.
    const std::vector<VXString>& getWrittenFiles() const;
    /// Whether each of `getWrittenFiles` is still the file that this writer made, and not one put in its place since.
    bool hasWrittenFilesInPlace() const;
    /// What the file `fileName` was like when it was opened to be added; nothing when it was not opened or is not
    /// moved. Thread-safe.
    std::optional<FileVersion> getSourceVersion(const VXString& fileName) const;

protected:
    /// Closes the output, gives the file `stat` (or, when that is null or empty, the writer's own status), puts it in
    /// its target's place, and returns a stream that reads it: empty when there can or shall be none.
    VXStreamPtr makeExtractStream(VXArchiveContext* context, const VXStat* stat = nullptr);
    /// Closes the output and deletes its files, but never a device or pipe, nor an archive that has replaced another.
    /// `m_pStream` is empty afterwards. Never raises; `VX_E_FAIL` when something that was written stays behind.
    VXUINT32 deleteArchive();

    /// Holds data on their way to the output, in a temporary file beyond `memorySize` bytes, which only this buffer
    /// can read. A failure to write to it counts as one of the output.
    VXStreamPtr createStagingBuffer(VXUINT32 memorySize) const;

    /// The line ends that items get; `options` may be null.
    VX_EOL getTranslateMode(VXItemOptions* options) const;
    /// `stream` behind that translation, if any. A translating stream is to be closed after the last byte.
    VXStreamPtr getTranslateStream(VXArchiveContext* context, VXStream* stream, VXItemOptions* options) const;

    /// Files a folder that gets no entry of its own, under `path` below `parent`.
    VXArchiveFolderItem* insertVirtualFolder(VXArchiveFolder* parent, VXCSTR path);
    /// Makes `reader` read `stream`, from `makeExtractStream`, with this writer's tree and options.
    VXExtractArchivePtr handOverTo(ExtractArchive* reader, VXStream* stream);

    /// The output; a write to it takes every byte or raises.
    VXStreamPtr m_pStream;
    VXUINT32 m_folderFlags = 0;

private:
    VXUINT32 addRegularFile(VXArchiveContext* context, VXStat& stat, VXArchiveFolder* folder, VXCSTR fileName,
                            VXItemOptions* options, VXUINT32 state, bool moves, VXArchiveItem** item);
    bool storesHardLinks(const VXItemOptions* options) const;
    VXString findHardLink(VXFileIdentity file);
    void recordHardLink(VXFileIdentity file, VXArchiveItem* item);
    /// The status that the finished file `name` (empty for one without a name) is given.
    const VXStat* statOfArchive(const VXStat* stat, const VXString& name, VXStat& withMode) const;
    VXStreamPtr finishFile(VXArchiveContext* context, VXFileStream& file, const VXStat* stat);
    /// The same for a temporary file without a name, which is to take its target's place.
    VXStreamPtr finishNameless(VXArchiveContext* context, FileStream& file, const VXStat* stat);
    /// Records `name` as what was written, and opens it to be read unless there is to be no reader.
    VXStreamPtr openWritten(const VXString& name);
    VXStreamPtr finishVolumes(VXArchiveContext* context);
    /// The writer of the file, which keeps what all the writers nested in it learn about it.
    CreateArchive& outermost() { return m_outer ? m_outer->outermost() : *this; }
    const CreateArchive& outermost() const { return m_outer ? m_outer->outermost() : *this; }
    void recordSourceVersion(const VXString& fileName, const FileVersion& version);

    VXPtr<OutputStream> m_output; ///< `m_pStream`, kept beyond `deleteArchive`.
    VXStat m_archiveStat{nullptr, VX_STAT_NONE};
    VXString m_targetArchive;
    CreateArchivePtr m_outer;
    bool m_isParent = false;
    bool m_replacedTarget = false;
    ArchiveFiles m_ownFiles;
    std::vector<VXString> m_writtenFiles;
    std::vector<std::optional<VXFileIdentity>> m_writtenIdentities; ///< Of `m_writtenFiles`, as they were made.
    mutable VXAutoCriticalSection m_sourceLock;
    std::map<VXString, FileVersion> m_sourceVersions;

    VXAutoCriticalSection m_hardLinkLock;
    std::map<VXFileIdentity, VXString> m_hardLinks; ///< The first item written for each file with several names.
};
