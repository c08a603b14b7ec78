// Opening the archive of a command.

#include "BREVIKC/RunState.h"
#include "BREVIKC/commands/Failures.h"
#include "BREVIKC/commands/FileNames.h"
#include "BREVIKC/commands/OtherRuns.h"
#include "BREVIKC/commands/archive/StreamArchive.h"
#include "BREVIKC/commands/archive/ZipFile.h"
#include "BREVIKC/console/OperationHeader.h"
#include "BREVIKC/console/Print.h"
#include "BREVIKC/console/Report.h"
#include "BREVIKC/options/Validation.h"
#include "engine/ItemRange.h"
#include "fs/FileSystem.h"

#include <Arcavel/VXArchiveFactory.h>
#include <Arcavel/VXFileStream.h>
#include <Arcavel/VXZip.h>

#include <cerrno>
#include <cstring>

namespace {

constexpr VXUINT32 kVersionNumberMask = 0xFF;

constexpr StatusError kFileErrors[] = {
    {VX_E_FILE_NOT_FOUND, VX_E_FILE_PATH_NOT_FOUND, ERR_FILE_NOT_FOUND},
    {VX_E_FILE_SHARE_VIOLATION, ERR_SHARE_VIOLATION},
};

constexpr StatusError kLoadErrors[] = {
    {VX_E_CANCEL, VX_E_ABORT, ERR_USER_ABORT},
    {VX_S_NEED_PASSWORD, VX_S_SKIP_ENCRYPTED, ERR_CANNOT_DECRYPT_ARCHIVE},
    {VX_E_OUT_OF_MEMORY, ERR_OUT_OF_MEMORY},
    {VX_E_FILE_SHARE_VIOLATION, ERR_SHARE_VIOLATION},
    {VX_E_FILE_TIMEOUT, ERR_TIMEOUT},
    {VX_E_CRYPTO_NO_ALGORITHM, ERR_CANNOT_DECRYPT_ARCHIVE},
    {VX_E_CRYPTO_NOT_FIPS, ERR_FIPS_ARCHIVE},
    {VX_E_ZIP_CENTRAL_HEADER, VX_E_ZIP_CENTRAL_END, ERR_READING_ZIP},
    {VX_E_GZIP_UNSUPPORTED_METHOD, ERR_METHOD_NOT_SUPPORTED},
};

constexpr VXCSTR kUnsignedCommentText = L"The archive comment above is not signed: a signature covers the files and "
                                        L"the central directory, not the comment.";
constexpr VXCSTR kUnsignedDataText = L"The files' data are not signed: the signature covers the central directory, "
                                     L"which holds their names, sizes and CRC-32, and a CRC-32 is easily matched by "
                                     L"changed data.";

bool refuse(MessageId error, VXCSTR insert = nullptr)
{
    reportError(error, insert);
    return false;
}

} // namespace

bool ZipFile::openArchive(const VXString& path, Origin origin, const VXString& shownName)
{
    closeArchive();
    m_type = m_name.type;
    m_isStream = isStreamArchive(path);
    checkFolderWritable(path);
    holdAgainstOtherRuns(path);
    Source source{path, shownName.isEmpty() ? path : shownName};
    if (!(m_isStream ? examineStream(source) : examineFile(source)) || !load(source))
        return false;

    chooseArchiveFlags();
    const VXCSTR comment = m_archive->getComment();
    if (comment) {
        printComment(comment);
        printNewLine();
    }
    printNewLine();

    if (m_options.isModifyCommand()) {
        checkModifiable(path);
    } else if (origin == Origin::user) {
        if (!checkSigner())
            return refuseUnsigned();
        // The signature ends with the central directory; the end record after it, which holds the comment, can be
        // changed without breaking it, so a comment shown beside a good signature must not pass for signed.
        if (comment && *comment && isZip() && checksSigner() && isDisplayed(DISPLAY_DETAIL)) {
            printLine(kUnsignedCommentText);
            printNewLine();
        }
        // A signature of the directory alone ties each file to its data by CRC-32 only.
        if (isZip() && checksSigner() && isDisplayed(DISPLAY_DETAIL) && hasUnsignedData()) {
            printLine(kUnsignedDataText);
            printNewLine();
        }
    }
    return true;
}

void ZipFile::openEmptyArchive()
{
    m_isStream = false;
    attachReporter(nullptr, m_type);
    load({});
}

void ZipFile::holdAgainstOtherRuns(const VXString& path)
{
    // A preview or a list of what would be added only reads.
    const bool onlyReads =
        m_options.preview || m_options.isOptionSpecified(OPT_LISTFILE) || !m_options.isModifyCommand();
    if (m_isStream || onlyReads) {
        m_lock.reset();
        return;
    }
    if (!m_lock || m_lock->getPath() != path) {
        m_lock.reset();
        m_lock = holdArchiveAgainstOtherRuns(path);
    }
}

/// The archive is written anew beside its place and then takes its name, which needs a folder that can be written.
/// Found out only then, it would cost all the work before.
void ZipFile::checkFolderWritable(const VXString& path) const
{
    const bool writes = m_options.isModifyCommand() && !m_options.preview && !m_options.isOptionSpecified(OPT_LISTFILE);
    if (!writes || m_isStream)
        return;
    // A folder that is not there is refused as before, when the archive is made.
    if (const int refusal = refusalToMakeBeside(path); refusal != 0)
        failCommand(ERR_CANNOT_CREATE_ARCHIVE, path + L" (" + VXString(std::strerror(refusal)) + L")");
}

bool ZipFile::examineStream(Source& source)
{
    const bool modifies = m_options.isModifyCommand();
    source.exists = m_options.isReadCommand();
    // What comes from standard input cannot be written back there.
    if (source.path == kStandardStream && source.exists && modifies)
        failCommand(ERR_CANNOT_CREATE_ARCHIVE, source.path);

    // A stream has no end to look at, and "-" no extension: unless the user says which, its first bytes tell.
    const bool isTypeGiven =
        m_options.isOptionSpecified(OPT_ARCHIVETYPE) || vxDetectArchiveFileExt(source.path) != VX_ARCHIVE_TYPE_UNKNOWN;
    VX_ARCHIVE_TYPE detected = VX_ARCHIVE_TYPE_UNKNOWN;
    m_stream = openStreamArchive(m_options, source.path, modifies ? StreamAccess::write : StreamAccess::read,
                                 modifies || isTypeGiven ? nullptr : &detected);
    if (detected != VX_ARCHIVE_TYPE_UNKNOWN)
        m_type = detected;
    printHeader(source.path, source.exists);
    attachReporter(source.path, m_type);
    return m_stream || refuse(modifies ? ERR_CANNOT_OPEN_FOR_WRITE : ERR_CANNOT_OPEN, source.path);
}

bool ZipFile::examineFile(Source& source)
{
    VXUINT32 status = VX_E_FILE_NOT_FOUND;
    const VXStreamPtr file =
        isFresh() ? nullptr
                  : vxCreateFileStream(source.path, VX_OPEN_FOR_READ, VX_SHARE_READ, VX_OPEN_EXISTING, &status);
    source.exists = file.isValid();
    if (source.exists) {
        detectFormat(source, file);
    } else {
        // Only an archive that is not there is started anew, never one that merely cannot be read.
        const MessageId error = errorOfStatus(status, kFileErrors, ERR_CANNOT_OPEN);
        if (error != ERR_FILE_NOT_FOUND || m_options.isReadCommand())
            return refuse(error, source.name);
    }
    printHeader(source.name, source.exists, source.detectFlags);
    attachReporter(source.name, m_type);
    return !source.exists || checkFormat(source);
}

void ZipFile::detectFormat(Source& source, VXStream* file)
{
    VX_ENCRYPT_METHOD method = VX_ENCRYPT_METHOD_NONE;
    VXUINT32 keyLength = 0;
    VXUINT32 encryptFlags = 0;
    const VX_ARCHIVE_TYPE detected = vxDetectArchiveFileEx2(m_options.session, source.name, file, &source.detectFlags,
                                                            &method, &keyLength, &encryptFlags);
    // Weighing a damaged archive's end records may be what a signal has stopped: the format is then not known.
    stopIfAborted();
    if (detected != VX_ARCHIVE_TYPE_UNKNOWN || m_type != VX_ARCHIVE_TYPE_OPENPGP)
        m_type = detected;
    if (m_type == VX_ARCHIVE_TYPE_ZIP && (source.detectFlags & VX_DETECT_DIRECTORY_ENCRYPTED))
        m_itemOptions->setEncryptMethod(method, keyLength, encryptFlags);
}

bool ZipFile::checkFormat(const Source& source)
{
    if (m_type == VX_ARCHIVE_TYPE_UNKNOWN)
        return refuse(ERR_INVALID_FORMAT, source.name);
    if (source.detectFlags & VX_DETECT_VERSION_TOO_NEW) {
        m_context->notifyProgressResult(nullptr, nullptr, VX_PROGRESS_VERSION_CHECK, source.name,
                                        source.detectFlags & kVersionNumberMask);
        if (reportDeferredError())
            return false;
    }
    if (m_options.isModifyCommand())
        checkWritable(source);
    if (m_type == VX_ARCHIVE_TYPE_ZIP_LOCAL) {
        if (!m_options.autoFix)
            return refuse(ERR_READING_ZIP);
        reportWarning(WARN_READING_ZIP, source.name);
    }
    return true;
}

void ZipFile::checkWritable(const Source& source)
{
    // A regular file is replaced by a rename, and that is what the user must be allowed: a self-extractor that is
    // running cannot be opened for writing, but it can be replaced. Anything else is written in place.
    VXUINT32 status = VX_S_OK;
    if (isRegularFile(source.path)) {
        // The folder's own rule, in a sticky one, is that of making the archive there, as a read-only folder's is.
        if (const int refusal = FileSystem::refusalToReplace(source.path); refusal == EPERM)
            failCommand(ERR_CANNOT_CREATE_ARCHIVE, source.path + L" (" + VXString(std::strerror(refusal)) + L")");
        else if (refusal != 0)
            failCommand(ERR_CANNOT_OPEN_FOR_WRITE, source.path);
    } else if (!vxCreateFileStream(source.path, VX_OPEN_FOR_READ_WRITE, VX_SHARE_NONE, VX_OPEN_EXISTING, &status)) {
        failCommand(status == VX_E_FILE_SHARE_VIOLATION ? ERR_SHARE_VIOLATION : ERR_CANNOT_OPEN_FOR_WRITE, source.path);
    }
    if (!(source.detectFlags & VX_DETECT_DIRECTORY_ENCRYPTED))
        checkFIPS140(m_options, true);
    // An archive is split only as it is made: an update is written in one piece, which is not what was asked for.
    if ((source.detectFlags & VX_DETECT_MULTI_SEGMENT) || isSplitWanted())
        failCommand(ERR_CANNOT_MODIFY_SPLIT);
}

bool ZipFile::load(const Source& source)
{
    MessageId error = ERR_INVALID_FORMAT;
    try {
        m_archive = openEditable(source);
        if (m_archive)
            return true;
    } catch (const VXException& failure) {
        error = errorOfStatus(failure.getStatus(), kLoadErrors, error);
    }
    stopIfAborted();
    if (reportDeferredError())
        return false;
    if (error != ERR_READING_ZIP || m_type != VX_ARCHIVE_TYPE_ZIP || !m_options.autoFix)
        return refuse(error, source.name);

    // The central directory is damaged, but the local headers may still be sound.
    reportWarning(WARN_READING_ZIP, source.name);
    m_type = VX_ARCHIVE_TYPE_ZIP_LOCAL;
    return load(source);
}

VXDelayArchivePtr ZipFile::openEditable(const Source& source)
{
    const bool isMessage = m_type == VX_ARCHIVE_TYPE_OPENPGP;
    if (isMessage && m_options.verifySignerStore)
        vxCreateCertificateStore(m_options.session, VX_STORE_ALL_ADDRESSBOOK)->append(m_options.verifySignerStore);

    // A message is decrypted as it goes by, unless a listing needs to know all its items first.
    const bool readsOnce = isMessage && !m_options.isModifyCommand() && m_options.command != CMD_VIEW;
    VXUINT32 flags = m_archiveOptions->getFlags() & ~VX_ARCHIVE_OPTION_SEQUENTIAL;
    // A message that is changed keeps the name stored in it, so that a file of that name replaces its own.
    if (isMessage && m_options.isModifyCommand())
        flags |= VX_ARCHIVE_OPTION_USE_PGP_NAME;
    m_archiveOptions->setFlags(m_isStream || readsOnce || m_alwaysSequential ? flags | VX_ARCHIVE_OPTION_SEQUENTIAL
                                                                             : flags);

    if (m_isStream)
        return vxOpenDelayStream(m_options.session, m_context, source.exists ? m_stream.get() : nullptr, m_type,
                                 m_archiveOptions);
    return vxOpenDelayFile(m_options.session, m_context, source.exists ? source.path.str() : nullptr, m_type,
                           m_archiveOptions);
}

void ZipFile::chooseArchiveFlags()
{
    VXUINT32 flags = m_archive->getArchiveFlags();
    if (m_options.command == CMD_ADD && m_type == VX_ARCHIVE_TYPE_ZIP && m_options.multiThread)
        flags |= VX_ARCHIVE_FLAG_MULTITHREADED;

    // The saved archive is read back only to learn the names of its segments.
    const bool usesFiles =
        m_options.encode || m_options.transferGiven || m_options.mailArchive || m_options.archiveEach;
    if (m_options.preview || !usesFiles || !isSplitWanted())
        flags |= VX_ARCHIVE_FLAG_NO_REOPEN;
    m_archive->setArchiveFlags(flags);
}

void ZipFile::checkModifiable(const VXString& path) const
{
    if (m_archive->getSegmentCount() > 1)
        failCommand(ERR_CANNOT_MODIFY_SPLIT);
    if (hasTimestamp() && m_options.command != CMD_SIGN)
        failCommand(ERR_CANNOT_MODIFY_TIMESTAMPED, path);
}

bool ZipFile::refuseUnsigned() const
{
    if (!m_isStream || !isZip())
        return refuse(ERR_WRONG_SIGNER);
    // Its directory, and the signature over it, come after the files that they vouch for.
    reportErrorBecause(ERR_WRONG_SIGNER, L"the signature of an archive read from a pipe comes after its files, too "
                                         L"late to vouch for them; give the archive as a file");
    return false;
}

bool ZipFile::hasUnsignedData() const
{
    for (const VXArchiveItem* item : ItemRange::tree(m_archive.get(), VX_ITEM_FLAG_NON_FOLDER)) {
        if (item->getSize() > 0 && !item->hasFlag(VX_ITEM_FLAG_LINK) && !item->hasFlag(VX_ITEM_FLAG_SIGNED))
            return true;
    }
    return false;
}

bool ZipFile::checksSigner() const
{
    return m_options.verifySignerStore || m_options.isOptOn(VX_OPT_AUTHENTICATE);
}

bool ZipFile::checkSigner() const
{
    const VXCertificateStore* const signers = m_options.verifySignerStore;
    if (!checksSigner())
        return true;
    // The signature of a message comes with its data, and is judged by the progress reporter. What counts is the
    // format that was opened, whether an option, the name or the content told it.
    if (m_type == VX_ARCHIVE_TYPE_OPENPGP)
        return true;

    const auto* zip = vx_qi<VXZipExtractArchive>(m_archive);
    VXCertificate* signer = nullptr;
    if (!zip || !(zip->getAuthMethod() & VX_AUTH_SIGN_DIRECTORY) || !zip->getVXDSInfo(&signer) || !signer)
        return false;
    return !signers || signers->findByPublicKeyHash(signer->blob(VX_CERT_PUBLIC_KEY_HASH), VX_HASH_ALG_SHA1);
}
