#pragma once

#include "BREVIKC/commands/archive/ArchiveName.h"
#include "BREVIKC/commands/archive/NameList.h"
#include "BREVIKC/options/ZipOptions.h"
#include "fs/ChangeLock.h"

#include <Arcavel/VXArchiveContext.h>
#include <Arcavel/VXArchiveOptions.h>
#include <Arcavel/VXDelayArchive.h>

/// The archive that a command works on, with the context and the options that the engine needs for it. It opens and
/// saves; what happens in between is the business of the commands. One object serves all the archives of a run, one
/// after the other.
///
/// Failures are reported. Only the commands that just read survive an error, so only they need look at the results.
class ZipFile {
public:
    /// What Add does about a file that has the archive's name.
    enum class Existing {
        update,
        replace, ///< By a new archive, once that is complete.
    };

    /// Where an archive comes from.
    enum class Origin {
        user,
        embedded, ///< Out of an archive whose signer has been checked.
    };

    /// The settings must outlive this object.
    explicit ZipFile(ZipOptions& options);

    /// Turns to another archive, with fresh archive and item options.
    void initialize(ArchiveName name, Existing existing = Existing::update);

    /// Opens the archive or, for Add, starts it; prints the header and the comment; checks that the command may use it.
    /// A command that changes an archive file first waits until no other run of ours changes it, and holds it until
    /// the object turns to another archive or goes.
    bool openArchive() { return openArchive(name()); }
    /// The same for one of several archives that a command reads. Messages, and the format when the content leaves
    /// it open, go by `shownName` if given: the file reached by `path` may have no name of its own.
    bool openArchive(const VXString& path, Origin origin = Origin::user, const VXString& shownName = {});
    /// Starts an archive that is never to be saved.
    void openEmptyArchive();
    void closeArchive() { m_archive.release(); }
    /// Holds the archive with `lock`, which the caller took on its name before it decided on that name.
    void holdArchive(std::unique_ptr<ChangeLock> lock) { m_lock = std::move(lock); }

    /// Writes the archive or, under Preview, tells its size. Returns false when a file had to be left out.
    bool save();
    /// Ends the run for what kept another file that is made of the archive, `made`, from being written, as save ends
    /// it for the archive: naming the file, or the temporary folder, and the system's reason.
    [[noreturn]] void failWriting(const VXException& failure, VXCSTR made) const;
    /// Makes the next save leave a file called `path`, or the split set of that name, as it is until the new one is
    /// complete.
    void protectExistingFile(VXCSTR path);

    /// Prints which settings are in force, once a run, and what the command does to the archive `path`, if given.
    void printHeader(VXCSTR path, bool exists = false, VXUINT32 detectFlags = 0) const;
    /// Shows the engine's progress as that on the archive `path`.
    void attachReporter(VXCSTR path, VX_ARCHIVE_TYPE type);

    ZipOptions& options() const { return m_options; }
    VXArchiveContext* context() const { return m_context; }
    VXArchiveOptions* archiveOptions() const { return m_archiveOptions; }
    VXItemOptions* itemOptions() const { return m_itemOptions; }
    void addArchiveOptionFlags(VXUINT32 flags) { m_archiveOptions->setFlags(m_archiveOptions->getFlags() | flags); }
    NameList& nameList() { return m_nameList; }

    const VXString& name() const { return m_name.path; }
    const ArchiveName& givenName() const { return m_name; }
    bool isFresh() const { return m_existing == Existing::replace; }
    /// The format that opening has found; before that, the expected one.
    VX_ARCHIVE_TYPE type() const { return m_type; }
    /// With or without its central directory.
    bool isZip() const { return m_type == VX_ARCHIVE_TYPE_ZIP || m_type == VX_ARCHIVE_TYPE_ZIP_LOCAL; }
    VX_ARCHIVE_TYPE expectedType() const { return m_name.type; }
    /// Whether the archive that was opened last is no regular file.
    bool isStream() const { return m_isStream; }
    /// Raises VX_E_NULL_POINTER when none is open.
    VXDelayArchive& archive() const { return *m_archive; }
    bool hasTimestamp() const;

    /// The files of the saved archive, in order. Once asked for, they are known after it is closed.
    const std::vector<VXString>& getSegmentList();

private:
    /// What is known about an archive before the engine opens it.
    struct Source {
        VXString path;
        VXString name; ///< the path as the user knows it
        bool exists = false;
        VXUINT32 detectFlags = 0;
    };

    void holdAgainstOtherRuns(const VXString& path);
    void checkFolderWritable(const VXString& path) const;
    bool examineStream(Source& source);
    bool examineFile(Source& source);
    void detectFormat(Source& source, VXStream* file);
    bool checkFormat(const Source& source);
    void checkWritable(const Source& source);
    bool load(const Source& source);
    VXDelayArchivePtr openEditable(const Source& source);
    void chooseArchiveFlags();
    void checkModifiable(const VXString& path) const;
    /// Whether the options ask for the archive's signer to be checked (-authenticate, -verifysigner).
    bool checksSigner() const;
    /// Whether a file with data has no signature of its own.
    bool hasUnsignedData() const;
    bool checkSigner() const;
    bool refuseUnsigned() const;

    void write();
    void measure();
    void printArchiveDate() const;
    /// Warns where the updated archive lost the permissions, or for root the owner, that `old` gave it.
    void warnIfStatusNotKept(const VXStat& old) const;
    /// Whether the archive is saved with a self-extractor's stub in front.
    bool writesProgram() const;
    bool isSplitWanted() const;

    ZipOptions& m_options;
    const VXPtr<VXArchiveContext> m_context;
    VXPtr<VXProgressListener> m_reporter;
    NameList m_nameList;

    ArchiveName m_name;
    Existing m_existing = Existing::update;
    VXPtr<VXArchiveOptions> m_archiveOptions;
    VXPtr<VXItemOptions> m_itemOptions;
    bool m_alwaysSequential = false;

    VX_ARCHIVE_TYPE m_type = VX_ARCHIVE_TYPE_ZIP;
    bool m_isStream = false;
    VXStreamPtr m_stream;
    VXDelayArchivePtr m_archive;
    std::vector<VXString> m_segmentList;
    std::unique_ptr<ChangeLock> m_lock;
    std::vector<VXString> m_replacedVolumes; ///< Of an older split set that the next save replaces.
};
