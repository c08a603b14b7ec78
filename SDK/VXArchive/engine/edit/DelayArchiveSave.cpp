// Saving the editable archive. It is never rewritten in place: a complete new archive is written, and takes the place
// of the old one only when it is finished.

#include "core/ScopeExit.h"
#include "engine/ExtractArchive.h"
#include "engine/WorkerThread.h"
#include "engine/edit/DelayArchive.h"
#include "engine/edit/DelayArchiveItem.h"
#include "engine/edit/MovedSources.h"
#include "engine/edit/TreeWriter.h"
#include "fs/FileSystem.h"
#include "model/ArchiveOptions.h"

#include <Arcavel/VXArchiveFactory.h>
#include <Arcavel/VXCertificateStore.h>
#include <Arcavel/VXCompressProfile.h>
#include <Arcavel/VXCryptoMethod.h>
#include <Arcavel/VXSfxEngine.h>
#include <Arcavel/VXSfxOptions.h>
#include <Arcavel/VXZip.h>
#include <Arcavel/VXZipCreateArchive.h>

#include <sys/stat.h>

namespace {

/// Keeps the stub of the self-extracting archive that is being rewritten.
class CurrentSfxEngine final : public VXSfxEngine {
public:
    explicit CurrentSfxEngine(VXStream* stub) : m_stub(stub) {}

    // Leaves the stream at its end, which is why `save` goes back to the beginning first.
    VXUINT64 getSize() override { return m_stub->seek(0, VX_SEEK_DIR_END); }

    void save(VXStream* target) override
    {
        VX_RAISE_IF(!target, VX_E_INVALID_PARAMETER);
        m_stub->seek(0, VX_SEEK_DIR_BEGIN);
        m_stub->copyTo(target);
    }

private:
    const VXStreamPtr m_stub;
};

bool encryptsDirectory(const VXArchiveOptions* options)
{
    // Options without directory settings count as not encrypting it.
    const auto* directory = vx_qi<VXArchiveOptionsCD>(options);
    return directory && directory->getEncryptMethod(nullptr, nullptr) != VX_ENCRYPT_METHOD_NONE;
}

// Accepts null, so callers can pass the result of an interface query directly. The other option
// flags are kept.
void askForEncryption(VXItemOptions* options)
{
    if (options)
        options->setOptionFlags(options->getOptionFlags() | VX_ITEM_OPTION_REENCRYPT);
}

/// A compression profile takes the place of the method beside it.
VXCompressMethod methodInForce(const VXItemOptions& options)
{
    const VXPtr<VXCompressProfile> profile = options.getCompressProfile();
    return profile ? profile->getCompressMethod() : options.getCompressMethod();
}

} // namespace

/// One save, from its first notification to its last.
class DelayArchive::Saver {
public:
    /// Works with a copy of the options that are given, or else with the archive's own.
    /// `itemOptions`, which may be null, tell how the file around an archive held in another is compressed.
    Saver(DelayArchive& archive, VXArchiveContext* context, VX_ARCHIVE_TYPE type, VXArchiveOptions* options,
          const VXItemOptions* itemOptions, VX_ITEM_SORT sort);

    void save(VXCSTR fileName, const VXStat* stat);
    VXDelayArchivePtr saveCopy(VXCSTR fileName, const VXStat* stat);
    VXDelayArchivePtr saveCopy(VXStream* stream);

private:
    template <class Work>
    void runReported(VXCSTR name, Work work);
    VXDelayArchivePtr writeCopy(VXCreateArchive* writer);
    TreeWriter treeWriterFor(VXCreateArchive* writer, bool isCopy);
    VXExtractArchivePtr write(VXCreateArchive* writer, TreeWriter& tree);

    void limitThreads();
    void shareEncryption();
    bool keepSfxStub();
    void dropNeedlessEncryption();
    void encryptEveryItem(VXCreateArchive* writer);
    void carryOverSecurity(VXZipCreateArchive& writer);

    bool isSourceFile(VXCSTR fullPath) const;
    VX_ARCHIVE_TYPE typeToWrite();
    /// `isNew`: the file is made anew, so that the umask holds whatever mode is given.
    VXStat getTargetArchiveStat(VXCSTR name, const VXStat* given, bool isNew) const;
    void setArchiveDates(VXStat& stat) const;

    DelayArchive& m_archive;
    const VXPtr<VXArchiveContext> m_context;
    const VX_ARCHIVE_TYPE m_type;
    // With no options given these are the archive's own, so what the steps of a save change in
    // them, such as the thread limit, changes there too.
    const VXPtr<VXArchiveOptions> m_options;
    const VX_ITEM_SORT m_sort;
    // Is built from `m_context`, so it has to be declared after it.
    SaveProgress m_progress;
};

DelayArchive::Saver::Saver(DelayArchive& archive, VXArchiveContext* context, VX_ARCHIVE_TYPE type,
                           VXArchiveOptions* options, const VXItemOptions* itemOptions, VX_ITEM_SORT sort)
    : m_archive(archive), m_context(context ? VXPtr(context) : vxCreateArchiveContext(archive.m_pSession)),
      m_type(type), m_options(options ? ArchiveOptions::create(options) : archive.m_pOptions), m_sort(sort),
      m_progress(m_context, &archive)
{
    // Done on `m_options`, which the writer is created with later.
    if (auto* settings = vx_qi<ArchiveOptions>(m_options.get()); settings && itemOptions)
        settings->setOuterCompression(methodInForce(*itemOptions));
    limitThreads();
    shareEncryption();
}

void DelayArchive::Saver::save(VXCSTR fileName, const VXStat* stat)
{
    const bool keptStub = keepSfxStub();
    // Runs on failure too. The options can outlive this save, and a stub left in them would look
    // to the next save like an engine chosen by the caller, which `keepSfxStub` lets win.
    const ScopeExit forgetStub([&] {
        if (keptStub)
            m_options->setSfxEngine(nullptr, nullptr);
    });
    dropNeedlessEncryption();
    // What an earlier save left to be moved is not what this one writes.
    m_archive.m_heldMove.reset();

    runReported(fileName, [&] {
        VXString fullPath;
        g_pFileSystem->getFullPath(fullPath, fileName);
        // Decides which permission is needed, whether a temporary file is used and whose status is
        // the default.
        const bool overSource = isSourceFile(fullPath);
        m_archive.requireDelayFlag(overSource ? ALLOW_SAVE : ALLOW_SAVE_AS);
        // Declared out here because `stat` may point to it until the target's status has been
        // made.
        VXStat sourceStat;
        if (overSource && !stat) {
            m_archive.getStat(&sourceStat);
            stat = &sourceStat;
        }

        // Not treated as a new file, so a given mode, or that of the source, is kept without
        // applying the umask.
        const VXStat targetStat = getTargetArchiveStat(fullPath, stat, false);
        const VXUINT32 flags = m_archive.m_flags | (overSource ? VX_ARCHIVE_FLAG_TEMP_FILE : 0);
        const VXCreateArchivePtr writer =
            vxCreateArchiveFileEx(m_archive.m_pSession, m_context, overSource ? fullPath.str() : fileName,
                                  typeToWrite(), &targetStat, m_options, flags);
        // Kept beyond the writing, because its list of stored items tells which sources were
        // moved.
        TreeWriter tree = treeWriterFor(writer, false);
        const VXExtractArchivePtr result = write(writer, tree);

        // Reached only when the archive has been written. A failure before this leaves the name as
        // it was and the files that were to be moved in place.
        m_archive.m_sourceName = fullPath;
        MovedSources moved(m_context, &m_archive, tree.storedItems());
        // With this option the sources are not removed yet; the held move keeps them together with
        // the writer and the way to wipe them.
        if (m_options->getFlags() & VX_ARCHIVE_OPTION_HOLD_MOVED_SOURCES)
            m_archive.m_heldMove = std::make_unique<HeldMove>(std::move(moved), writer, m_options->getFileWipe());
        else
            moved.remove(*vx_qi<CreateArchive>(writer), m_options->getFileWipe());
        // Without a result there is nothing to load, but if the source's file has been replaced,
        // the old reader must still let go of its stream.
        if (result)
            m_archive.load(result);
        else if (auto* replaced = overSource ? vx_qi<ExtractArchive>(m_archive.m_pSourceArchive) : nullptr)
            replaced->closeStream();
        m_archive.setOptions(m_options);
    });
}

VXDelayArchivePtr DelayArchive::Saver::saveCopy(VXCSTR fileName, const VXStat* stat)
{
    VXDelayArchivePtr copy;
    runReported(fileName, [&] {
        // A copy may not go over a file that this archive is read from; `save` is the way to do
        // that. The check is made within the reported work, so progress also ends with this error.
        VX_RAISE_IF(m_archive.m_sourceFiles.containsTarget(fileName), VX_E_ARCHIVE_CANNOT_MODIFY);
        // Here the file is new, so the umask applies even to a mode that was given.
        const VXStat targetStat = getTargetArchiveStat(fileName, stat, true);
        copy = writeCopy(vxCreateArchiveFileEx(m_archive.m_pSession, m_context, fileName, typeToWrite(), &targetStat,
                                               m_options, m_archive.m_flags));
    });
    return copy;
}

VXDelayArchivePtr DelayArchive::Saver::saveCopy(VXStream* stream)
{
    VXDelayArchivePtr copy;
    // A stream has neither a name to report nor a file status to set.
    runReported(nullptr, [&] {
        copy = writeCopy(vxCreateArchiveStreamEx(m_archive.m_pSession, m_context, stream, typeToWrite(), m_options,
                                                 m_archive.m_flags));
    });
    return copy;
}

// Pairs the beginning of the progress with exactly one end, whether `work` returns or throws, and
// passes the exception on to the caller.
template <class Work>
void DelayArchive::Saver::runReported(VXCSTR name, Work work)
{
    try {
        m_progress.begin(name);
        // Checked before any work, so that nothing is written for an archive that is too large.
        // With a limit of 100, a total of 100 passes and 101 is refused.
        VX_RAISE_IF(m_progress.total() > m_options->getItemLimit(), VX_E_ARCHIVE_TOO_MANY_ITEMS);
        work();
    } catch (...) {
        m_progress.end(vxCurrentExceptionStatus());
        throw;
    }
    // Stands outside the `try`, so that an exception thrown from here does not report a second
    // end.
    m_progress.end(VX_S_OK);
    if (auto* reader = vx_qi<ExtractArchive>(m_archive.m_pSourceArchive))
        reader->clearContext(m_context);
}

VXDelayArchivePtr DelayArchive::Saver::writeCopy(VXCreateArchive* writer)
{
    TreeWriter tree = treeWriterFor(writer, true);
    const VXExtractArchivePtr result = write(writer, tree);
    // The copy is opened as the type that was asked for, even where `typeToWrite` chose another
    // for the file. It is null when the writer gives nothing to read back.
    return result ? create(m_archive.m_pSession, m_type, result, m_options) : VXDelayArchivePtr();
}

TreeWriter DelayArchive::Saver::treeWriterFor(VXCreateArchive* writer, bool isCopy)
{
    return TreeWriter(
        {m_context, &m_archive, m_archive.m_pSourceArchive, vx_qi<CreateArchive>(writer), m_progress, isCopy});
}

VXExtractArchivePtr DelayArchive::Saver::write(VXCreateArchive* writer, TreeWriter& tree)
{
    // Covers every exit until it is dismissed, including an exception from the preparations, from
    // the tree or from the writer's own `save`.
    ScopeExit abortWriter([&] { writer->abort(m_context); });
    auto* zip = vx_qi<VXZipCreateArchive>(writer);
    if (zip) {
        encryptEveryItem(writer);
        carryOverSecurity(*zip);
    }
    vx_qi<CreateArchive>(writer)->setComment(m_archive.m_pRootFolder->getComment());

    const auto* threads = vx_qi<VXArchiveOptions3>(m_options);
    // Only a ZIP is written by several threads, and then `m_sort` has no effect. Options that have
    // no thread limit give one thread for each processor.
    if (zip && m_archive.hasFlag(VX_ARCHIVE_FLAG_MULTITHREADED))
        tree.saveTreeMT(threads ? threads->getThreadLimit() : vxGetCPUCount());
    else if (m_sort == VX_ITEM_SORT_NONE)
        tree.saveTree();
    else
        tree.saveTreeSort(m_sort);

    VXExtractArchivePtr result = writer->save(m_context);
    // Only now, after the writer has finished, is there nothing left to abort.
    abortWriter.dismiss();
    return result;
}

void DelayArchive::Saver::limitThreads()
{
    auto* threads = vx_qi<VXArchiveOptions3>(m_options);
    // Lowers the limit but never raises it: on 8 processors, 16 becomes 8 and 4 stays 4.
    if (threads && m_archive.hasFlag(VX_ARCHIVE_FLAG_MULTITHREADED))
        threads->setThreadLimit(std::min(threads->getThreadLimit(), vxGetCPUCount()));
}

/// Tells the ZIP writer, through the context, how the source is encrypted.
void DelayArchive::Saver::shareEncryption()
{
    const auto* zip = vx_qi<VXZipExtractArchive>(m_archive.m_pSourceArchive);
    const VXUINT32 flags = m_options->getFlags();
    // The method is passed on only from a ZIP with an encrypted directory to another ZIP, and not
    // when a new encryption is asked for.
    const bool keepsMethod = zip && m_type == VX_ARCHIVE_TYPE_ZIP && m_archive.hasEncryptedDirectory() &&
                             !(flags & VX_ARCHIVE_OPTION_NEW_DIRECTORY_ENCRYPTION);
    const bool keepsSummary = zip && !(flags & VX_ARCHIVE_OPTION_NEW_CRYPT_INFO);
    // Both are set even when they are null, so that a context used for an earlier save does not
    // bring that one's objects along.
    m_context->setObject(VX_OBJECT_CENTRAL_METHOD, keepsMethod ? zip->getCentralMethod().get() : nullptr);
    m_context->setObject(VX_OBJECT_CRYPT_INFO, keepsSummary ? zip->getCryptInfo().get() : nullptr);
}

/// Whether the options were given the source's stub. One that they already have wins.
bool DelayArchive::Saver::keepSfxStub()
{
    const bool wanted = (m_options->getFlags() & VX_ARCHIVE_OPTION_KEEP_SFX) && m_archive.hasFlag(VX_ARCHIVE_FLAG_SFX);
    // The stream is asked for only when it will be used.
    const VXStreamPtr stub = wanted && !m_options->getSfxEngine() ? m_archive.getSfxStream() : VXStreamPtr();
    if (stub)
        m_options->setSfxEngine(vxMake<CurrentSfxEngine>(stub), nullptr);
    // False also when the options had an engine already, so that `save` does not take the caller's
    // engine away afterwards.
    return stub.isValid();
}

/// A ZIP archive in which no item has changed is not given an encrypted directory.
void DelayArchive::Saver::dropNeedlessEncryption()
{
    const VXExtractArchive* source = m_archive.m_pSourceArchive;
    // `isDirty` is asked last, after the cheaper reasons to leave the options alone.
    if (!source || source->getArchiveType() != VX_ARCHIVE_TYPE_ZIP || !encryptsDirectory(m_options) ||
        m_archive.m_pRootFolder->isDirty())
        return;
    // Cannot be null here, since `encryptsDirectory` found the same interface.
    auto* directory = vx_qi<VXArchiveOptionsCD>(m_options);
    // This changes `m_options` themselves, which `save` finally gives to the archive.
    directory->setEncryptMethod(VX_ENCRYPT_METHOD_NONE, 0, 0);
    directory->setCompressMethodID(VX_COMPRESS_METHOD_STORE, 0, 0);
}

/// An encrypted directory needs every item encrypted in its way.
void DelayArchive::Saver::encryptEveryItem(VXCreateArchive* writer)
{
    if (!encryptsDirectory(writer->getArchiveOptions()))
        return;
    // If the source's directory was not encrypted, the entries that are merely copied may not be
    // either, so the request also goes into the writer's item options.
    if (!m_archive.hasEncryptedDirectory())
        askForEncryption(writer->getItemOptions());
    // Covers the new and changed files; deleted ones are not written. An item makes its options
    // its own before it hands them out, so the flag does not reach others that shared them.
    for (VXArchiveItem* file :
         ItemRange::tree(&m_archive, VX_ITEM_FLAG_NON_FOLDER, VX_ITEM_FLAG_UNCHANGED | VX_ITEM_FLAG_DELETED))
        askForEncryption(vx_qi<VXItemOptions>(file));
}

void DelayArchive::Saver::carryOverSecurity(VXZipCreateArchive& writer)
{
    const auto* source = vx_qi<VXZipExtractArchive>(m_archive.m_pSourceArchive);
    // With no source, or one that is not a ZIP, there is nothing to carry over.
    if (!source)
        return;
    const VXPtr<VXCertificateStore> recipients = source->getRecipientList();
    // The old recipients belong to the old encryption, so they are left out when a new one is
    // asked for.
    if (recipients && !(m_options->getFlags() & VX_ARCHIVE_OPTION_NEW_DIRECTORY_ENCRYPTION))
        writer.setCertificateStore(VXZipCreateArchive::RECIPIENTS_RECORD, recipients);
    const auto* extra = vx_qi<VXZipCentralExtraData>(m_archive.m_pSourceArchive);
    if (extra && extra->getExtraSize() > 0)
        writer.setCentralExtraData(extra->getExtraData(), extra->getExtraSize());
    if (source->getAuthMethod() & VX_AUTH_AUTHENTICITY)
        writer.setContainsVXAV(true);
    // Entries that are all copied as they were, in their order, make the same directory, which the signature still
    // covers; the comment that may have changed is outside it. The writer sees whether they do.
    writer.keepDirectorySignature(m_archive.m_pSourceArchive);
}

bool DelayArchive::Saver::isSourceFile(VXCSTR fullPath) const
{
    // Without a source archive no path counts, even one equal to the remembered name. Otherwise
    // any of the files that the source consists of does.
    return m_archive.m_pSourceArchive &&
           (m_archive.m_sourceName == fullPath || m_archive.m_sourceFiles.containsTarget(fullPath));
}

/// An OpenPGP message holds one file; anything more goes into a tar inside it.
VX_ARCHIVE_TYPE DelayArchive::Saver::typeToWrite()
{
    // An empty archive counts as one file too.
    const bool isOneFile =
        m_archive.itemCount(VX_ITEM_FLAG_FOLDER, false) == 0 && m_archive.itemCount(VX_ITEM_FLAG_NON_FOLDER, false) < 2;
    // One file in an OpenPGP archive keeps the type; two files, or a single folder, lead to the
    // tar. Types other than the two OpenPGP ones are returned unchanged.
    if (m_type != VX_ARCHIVE_TYPE_OPENPGP_TAR && (m_type != VX_ARCHIVE_TYPE_OPENPGP || isOneFile))
        return m_type;
    const VXString& comment = m_archive.m_pRootFolder->getComment();
    // The comment travels in the options, which the writer is created with by the same call that
    // asks for the type.
    if (auto* options = vx_qi<ArchiveOptions>(m_options); options && !comment.isEmpty())
        options->setComment(comment);
    return VX_ARCHIVE_TYPE_OPENPGP_TAR;
}

VXStat DelayArchive::Saver::getTargetArchiveStat(VXCSTR name, const VXStat* given, bool isNew) const
{
    VXStat stat = given ? *given : VXStat(nullptr, VX_STAT_NONE);
    // Without a given status this starts from mode 0666; a umask of 022 then makes it 0644.
    VXUINT32 attributes = given ? given->getAttributes() : vxAttributesOfMode(DEFFILEMODE);
    // Comes before the umask, so that the permissions added for a program are limited by it as
    // well.
    if (m_options->getSfxEngine())
        attributes |= vxAttributesOfMode(vxModeOfProgram(vxModeOfAttributes(attributes)));
    if (!given || isNew)
        attributes &= ~vxAttributesOfMode(FileSystem::getCreationMask());
    // A given status without attributes stays without them.
    if (!given || given->has(VX_STAT_ATTRIBUTES))
        stat.setAttributes(attributes);
    stat.setName(name);
    setArchiveDates(stat);
    return stat;
}

void DelayArchive::Saver::setArchiveDates(VXStat& stat) const
{
    // Given dates are dropped, since only the rule decides. Under a rule not handled below, the
    // archive gets no dates here.
    stat.setUsageMask(0, VX_STAT_DATES);
    const VX_ARCHIVE_DATE rule = m_options->getArchiveDate();
    if (rule == VX_ARCHIVE_DATE_RETAIN) {
        VXStat source;
        m_archive.getStat(&source);
        // Cut down to the dates, so that `copy` does not overwrite the name and attributes set
        // before.
        source.setUsageMask(source.getUsageMask() & VX_STAT_DATES);
        stat.copy(source);
    }
    if (rule != VX_ARCHIVE_DATE_NEWEST && rule != VX_ARCHIVE_DATE_OLDEST)
        return;

    VXDate chosen;
    for (const VXArchiveItem* file : ItemRange::tree(&m_archive, VX_ITEM_FLAG_NON_FOLDER, VX_ITEM_FLAG_DELETED)) {
        const VXDate date = file->getDate(VX_DATE_MODIFY);
        // A file without a date never displaces one that has a date. For files modified on days 3,
        // 9 and 5, the newest rule goes from 3 to 9 and stays there, while the oldest keeps 3.
        if (chosen.isEmpty() || (!date.isEmpty() && (rule == VX_ARCHIVE_DATE_NEWEST ? date > chosen : date < chosen)))
            chosen = date;
    }
    // If no file has a date, the status is left without any.
    if (!chosen.isEmpty()) {
        for (const VX_DATE_TYPE type : {VX_DATE_ACCESS, VX_DATE_MODIFY, VX_DATE_CREATE})
            stat.setDate(chosen, type);
    }
}

void DelayArchive::save(VXArchiveContext* context, VXCSTR fileName, const VXStat* stat, VXArchiveOptions* options,
                        VXItemOptions* itemOptions, VX_ITEM_SORT sort)
{
    // A copy, because `Saver::save` assigns `m_sourceName` while it is still working. The
    // permission is checked there, as it depends on whether the target is the source.
    const VXString name = fileName ? VXString(fileName) : m_sourceName;
    VX_RAISE_IF(name.isEmpty(), VX_E_INVALID_PARAMETER);
    Saver(*this, context, m_type, options, itemOptions, sort).save(name, stat);
}

VXDelayArchivePtr DelayArchive::saveCopy(VXArchiveContext* context, VXCSTR fileName, const VXStat* stat,
                                         VX_ARCHIVE_TYPE type, VXArchiveOptions* options, VXItemOptions* itemOptions,
                                         VX_ITEM_SORT sort)
{
    VX_RAISE_IF(!fileName, VX_E_INVALID_PARAMETER);
    // Checked before the `Saver` is made, because its constructor already changes the context and
    // the options.
    requireDelayFlag(ALLOW_SAVE_AS);
    return Saver(*this, context, type, options, itemOptions, sort).saveCopy(fileName, stat);
}

VXDelayArchivePtr DelayArchive::saveCopyStream(VXArchiveContext* context, VXStream* stream, VX_ARCHIVE_TYPE type,
                                               VXArchiveOptions* options, VXItemOptions* itemOptions, VX_ITEM_SORT sort)
{
    VX_RAISE_IF(!stream, VX_E_INVALID_PARAMETER);
    // As in `saveCopy`, this precedes the `Saver` and its changes to the context.
    requireDelayFlag(ALLOW_SAVE_AS);
    return Saver(*this, context, type, options, itemOptions, sort).saveCopy(stream);
}
