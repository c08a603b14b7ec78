#pragma once

#include "fs/NamelessFile.h"
#include "streams/MultiStream.h"

#include <Arcavel/VXArchiveFormats.h>
#include <Arcavel/VXArchiveOptions.h>
#include <Arcavel/VXFileSystem.h>

#include <map>
#include <vector>

class FileStream;
class ZipCentralDirEnd;

/// The segments of a ZIP archive as one stream.
///
/// A split set is "name.z01", "name.z02" and so on, with the last segment under the archive's own name; a
/// self-extractor's first segment is "name.exe". A spanned set has one segment on each removable volume, all under the
/// same name, and numbers the volumes in their labels. The split listener is asked for what cannot be found or made.
class ZipMultiStream final : public VXInterface<ZipMultiStream, VX_IID_ZIP_MULTI_STREAM, MultiStream, VXZipVolumes> {
public:
    static constexpr VXUINT16 FLAG_SFX = VX_ZIP_VOLUMES_SFX;
    static constexpr VXUINT16 FLAG_SPAN = VX_ZIP_VOLUMES_SPANNED;
    static constexpr VXUINT16 FLAG_REPLACE = VX_ZIP_VOLUMES_REPLACE;

    /// Opens nothing yet. `stat`, which written segments get, `archive` and `options` may be null; `fileSystem` is
    /// asked about drives and labels, and is the engine's own when null.
    static VXPtr<ZipMultiStream> create(VXArchiveContext* context, VXCSTR name, const VXStat* stat,
                                        VXUINT64 segmentSize, VXUINT16 flags, VXArchiveRootFolder* archive,
                                        VXArchiveOptions* options, VXFileSystem* fileSystem = nullptr);
    ZipMultiStream(VXCSTR name, VXFileSystem& fileSystem);
    ~ZipMultiStream() override;

    VXBOOL openSegment(VXUINT32 segment) override;
    /// Only a set of one segment that is being read can be cloned.
    VXStreamPtr clone() override;
    void close() override;
    VXUINT32 deleteFiles() override;

    /// Finds the last segment, loads its end records and so learns the number of segments. False when there are none.
    bool loadCentralDirEnd(ZipCentralDirEnd& end);
    /// Whether the first segment of a set that is being read may be a self-extractor.
    void setSFX(bool sfx) { m_sfx = sfx; }
    /// `archive` is not held.
    void setContext(VXArchiveContext* context, VXArchiveRootFolder* archive) override;
    /// Whether that file is, by its name, one that the set may be read from.
    bool mayRead(const VXFileIdentity& file) const;

private:
    bool hasFlag(VXUINT16 flag) const { return (m_flags & flag) != 0; }
    static VXString volumeLabel(VXUINT32 segment);
    bool isLastSegment(VXUINT32 segment) const;
    bool askForFolder(VXUINT32 segment, bool wantDisk, VXString& folder) const;
    bool askForExistingFolder(VXUINT32 segment, VXString& folder) const;
    bool exists(VXCSTR name) const;
    void moveToFolder(const VXString& folder);

    void loadCentral(VXUINT32 lastSegment);
    std::vector<VXString> numberedNames(VXUINT32 segment) const;
    static VXString segmentEnding(VXUINT32 segment);
    std::vector<VXString> lastNames() const;
    VXStreamPtr openAny(const VXString& folder, const std::vector<VXString>& names);
    VXStreamPtr findSplitSegment(VXUINT32 segment, const VXString& folder);
    VXStreamPtr loadSplitSegment(VXUINT32 segment);
    VXStreamPtr loadSpanSegment(VXUINT32 segment);

    void finishSegment(VXUINT32 next, bool isLast = false);
    void adjustSpanSignature();
    VXString lastSegmentName(VXUINT32 segment) const;
    VXString finalName(VXUINT32 segment) const;
    void giveFinalName(VXUINT32 segment, const VXString& finalName);
    bool takeFreeName(VXUINT32 segment);
    void takePrivateName(VXUINT32 segment);
    void publishLastSegment(const VXString& lastName);
    void publishSplitSet();
    bool mayTakeName(const VXString& folder, const VXString& name) const;
    void removeOlderSegments(VXUINT32 from);
    void applyStat(VXCSTR fileName, bool executable);
    void applyStat(FileStream& file, bool executable);
    const VXStat& statFor(bool executable);
    bool isWritten(VXUINT32 segment) const;
    void keepUnnamed(VXUINT32 segment, FileStream& file);
    VXStreamPtr createFile();
    VXStreamPtr createHiddenFile(const VXString& folder);
    VXStreamPtr createSplitSegment(VXUINT32 segment);
    VXStreamPtr createSpanSegment(VXUINT32 segment);

    const VXFileSystemPtr m_fileSystem;
    VXString m_folder;   ///< Ends in a slash.
    VXString m_leafName; ///< The archive's file name.
    VXString m_baseName; ///< The same without an extension that segments have.
    /// Where each segment of a split set that is being written goes. Until the set is complete its segments have
    /// names of their own, and none of the set's names is taken.
    std::vector<VXString> m_segmentFolders;
    /// The segments of a split set that is being written which have no name yet, by number. Each is held by its
    /// descriptor alone until the whole set is on the disk, so that a run killed before then leaves none of them.
    std::map<VXUINT32, NamelessFile> m_unnamed;
    bool m_published = false;
    bool m_overwriteAll = false;
    bool m_sfx = true;
    VXArchiveRootFolder* m_pArchive = nullptr;
    VXPtr<VXArchiveContext> m_pContext;
    VXPtr<VXArchiveOptions> m_pOptions;
};
