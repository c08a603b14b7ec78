#pragma once

#include "engine/ArchiveFiles.h"

#include <Arcavel/VXString.h>

#include <map>
#include <optional>
#include <set>

#include <string>
#include <sys/stat.h>

class ExtractedLinks;
class VXArchiveContext;
class VXArchiveRootFolder;

/// The folder that an extraction writes to, and the one place that decides what is safe to touch on the way there.
///
/// An archive could lead out of the destination by its names, or by links and device nodes that it has just had
/// extracted. What the user set up is trusted: the destination itself, renamed targets, and the links that were there
/// before the run, wherever they lead.
class Destination {
public:
    /// An empty `path` is the current folder. What was extracted is remembered in the context, and so for all the
    /// archives of a run.
    Destination(VXArchiveContext* context, VXArchiveRootFolder* archive, VXCSTR path);
    ~Destination();

    /// Whether a name taken from an archive would leave the folder that it is joined to, or be that folder.
    static bool climbsOut(VXCSTR name);

    /// Raises `VX_E_FILE_ACCESS_DENIED` when the way to `folder` goes through an extracted link that does not end
    /// inside the destination.
    void checkFolder(VXCSTR folder);
    /// The same for the folder that holds `path`.
    void checkParent(VXCSTR path);

    /// To be called for each link or special file that is created.
    void noteExtracted(VXCSTR path);
    /// To be called when something is removed, since ways that were checked may then lead elsewhere.
    void noteRemoved()
    {
        m_checkedFolder.reset();
        m_folder.reset();
    }

    /// Whether the entry `path` is a link or special file that this run created.
    bool wasExtracted(VXCSTR path) const;
    /// To be called for everything that is created at `path` for the archive's entry of the path `entry`.
    void noteCreated(VXCSTR path, VXCSTR entry);
    /// Whether this extraction created what is at `path` for an entry of the path `entry`: a later entry of the same
    /// name takes its place without a question, which is only for what was there before, or came from another entry.
    /// Files are remembered only while the extraction lasts, since their numbers are given again once they are
    /// deleted.
    bool wasCreated(VXCSTR path, VXCSTR entry) const;
    /// To be called for each folder that this extraction makes, for its own entry or for those in it.
    void noteFolderMade(VXCSTR path);
    /// Whether `path` is a folder that this extraction made. An entry of another kind does not take its place, since
    /// it holds what other entries made.
    bool madeFolder(VXCSTR path) const;
    /// Whether the entry `path` is a file of the archive being read.
    bool isArchiveFile(VXCSTR path);
    /// The same for the file of that identity.
    bool isArchiveFile(const VXFileIdentity& file);

    /// Whether this user may give the name `path`, which leads to the entry `existing`, to another file: the folder
    /// may be written, and in a sticky folder the file or the folder is the user's. The folder is asked once for the
    /// files in it, until something is removed.
    bool mayGiveName(const std::string& path, const struct stat& existing);
    /// Whether `size` more bytes most likely fit in the folder of `path` beside what is there; the folder is asked
    /// again only when they come near what it had free.
    bool hasRoomFor(const std::string& path, VXUINT64 size);
    /// Whether `size` bytes fit in the folder of `path` in place of a file there that takes `oldBytes`, by what the
    /// folder has free now.
    bool fitsInPlaceOf(const std::string& path, VXUINT64 size, VXUINT64 oldBytes);
    /// Removes what killed runs left beside the file `path` while they wrote to take its place
    /// (SiblingName::removeIfUnheld). Each folder is listed once in a run.
    void removeLeftoversOf(const std::string& path);

private:
    std::optional<std::string> resolve(std::string folder, std::string_view path, unsigned& linksLeft,
                                       bool confined) const;
    std::optional<std::string> resolve(std::string_view path, bool confined) const;
    bool contains(std::string_view resolved) const;

    VXArchiveRootFolder* m_archive;
    VXPtr<ExtractedLinks> m_extracted;
    std::optional<std::string> m_root; ///< Resolved before anything is extracted.
    std::optional<std::wstring> m_checkedFolder;
    std::optional<ArchiveFiles> m_archiveFiles;
    std::set<std::pair<VXFileIdentity, std::wstring>> m_created;
    std::set<VXFileIdentity> m_madeFolders;

    /// What the last folder that a file was replaced in allows.
    struct FolderRights {
        std::string path;
        bool writable = false;
        bool sticky = false;
        uid_t owner = 0;
        std::optional<VXUINT64> free; ///< Bytes, when asked.
        VXUINT64 claimed = 0;         ///< Asked for since.
    };
    FolderRights& rightsOf(const std::string& folder);
    std::optional<FolderRights> m_folder;
    /// The leftovers found in each folder that was listed, by the name of the file that they were for.
    std::map<std::string, std::multimap<std::string, std::string>> m_leftovers;
};
