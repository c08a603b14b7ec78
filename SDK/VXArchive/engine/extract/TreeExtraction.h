#pragma once

#include "engine/extract/ExtractFile.h"

/// The walk for archives whose items can be read in any order: it follows the item tree and asks for each item's data.
class TreeExtraction final : public ExtractFile {
public:
    using ExtractFile::ExtractFile;

    /// Returns the number of files and folders produced.
    VXUINT32 extractItem(VXArchiveItem* item);

private:
    /// A folder of the archive and where its contents go.
    struct Place {
        VXArchiveFolder* folder;
        VXCSTR path;
        bool climbsOut;
    };

    VXUINT32 extractItem(VXArchiveItem* item, const Place& place);
    VXArchiveItem* followLink(VXArchiveItem* item) const;
    VXArchiveItem* findHardLinkTarget(VXArchiveItem* item) const;

    VXUINT32 extractFolder(Job& job);
    VXUINT32 extractFolderItself(Job& job);
    VXUINT32 performFolderExtract(Job& job);
    VXUINT32 extractContents(const Job& job);

    /// Whether the item succeeded. `created` tells whether the target is now a file of the archive's.
    bool extractFile(Job& job, VXItemFilter* filter, bool& created);
    VXUINT32 performFileExtract(Job& job, VXItemFilter* filter, bool& created);
    bool readLinkTarget(Job& job, VXStream* source) const;
    void extractAltStreams(const Job& owner);

    std::vector<VXArchiveItem*> m_openFolders; ///< Those whose contents are being walked, outermost first.
};
