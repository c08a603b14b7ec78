/*
 * Routes the chosen command to the code that carries it out and afterwards checks that its printed
 * output got through. Commands that need no archive are tried first; whatever
 * processPlainCommand() turns down goes to openAndProcessArchive(), which creates the one ZipFile
 * of the run and picks between OpenPGP messages, one archive per file and work on a single named
 * archive. The output check comes last because text can be lost up to the final line. Fatal
 * problems leave by exception and so skip the steps that follow them.
 */
#include "BREVIKC/commands/Dispatch.h"

#include "BREVIKC/RunState.h"
#include "BREVIKC/commands/Add.h"
#include "BREVIKC/commands/ArchiveEach.h"
#include "BREVIKC/commands/Deliver.h"
#include "BREVIKC/commands/EbsRun.h"
#include "BREVIKC/commands/Edit.h"
#include "BREVIKC/commands/Encode.h"
#include "BREVIKC/commands/Failures.h"
#include "BREVIKC/commands/Fix.h"
#include "BREVIKC/commands/Information.h"
#include "BREVIKC/commands/MakeSfx.h"
#include "BREVIKC/commands/archive/ZipFile.h"
#include "BREVIKC/commands/read/ReadCommand.h"
#include "BREVIKC/console/Help.h"
#include "BREVIKC/console/Print.h"
#include "BREVIKC/console/Report.h"
#include "BREVIKC/options/Configuration.h"
#include "BREVIKC/options/GroupOptions.h"
#include "BREVIKC/options/SettingsReport.h"
#include "fs/FileSystem.h"

#include <Arcavel/VXFileException.h>

#include <cerrno>

namespace {

void storeConfiguration(ZipOptions& options)
{
    // The Default command needs no such step, since its settings are reset below before they are
    // saved.
    if (options.command == CMD_CONFIGURATION) {
        // A stored Move would make every later run delete its sources.
        options.setOptInt32(VX_OPT_MOVE, 0);
        options.move = false;
    }
    // An interrupt may have cut the reading of the stored settings short; what was read must not replace them.
    stopIfAborted();
    // Configuration combined with the Default option comes here too: the reset precedes the save,
    // so the defaults are what gets stored and then reported.
    if (options.command == CMD_DEFAULT || options.isOptionSpecified(CMD_DEFAULT))
        resetConfiguration(options);
    saveConfiguration(options);
    printSettingsReport(options);
}

/// False when the command is not one of those that need no archive.
bool processPlainCommand(ZipOptions& options)
{
    switch (options.command) {
    case CMD_CONFIGURATION:
    case CMD_DEFAULT:
        storeConfiguration(options);
        return true;
    case CMD_GROUPADD:
    case CMD_GROUPDETAIL:
    case CMD_GROUPLIST:
    case CMD_GROUPREMOVE:
        processGroupCommand(options);
        return true;
    case CMD_HELP:
        printHelp(options.helpOption);
        return true;
    case CMD_LISTCERTIFICATES:
        listCertificates(options);
        return true;
    case CMD_LISTCRYPTALGORITHMS:
        listCiphers(options);
        return true;
    case CMD_LISTHASHALGORITHMS:
        listHashes(options);
        return true;
    case CMD_LISTSFXTYPES:
        listSfx(options);
        return true;
    case CMD_MACHINEINFO:
        printCPUInfo();
        return true;
    case CMD_OPENSSLCOPYRIGHT:
        printOpenSSLCopyright();
        return true;
    case CMD_VERSION:
        printVersion(options);
        return true;
    default:
        return false;
    }
}

// Expects zip to have been initialised with the archive's name. A command without a case here does
// nothing.
void processArchiveCommand(ZipFile& zip)
{
    switch (zip.options().command) {
    case CMD_ADD:
        addToArchive(zip);
        break;
    case CMD_COMMENT:
        commentItems(zip);
        break;
    case CMD_DELETE:
        deleteItems(zip);
        break;
    case CMD_HEADER:
        changeHeader(zip);
        break;
    case CMD_SIGN:
        signArchive(zip);
        break;
    case CMD_CONSOLE:
    case CMD_EXTRACT:
    case CMD_MESSAGEDIGEST:
    case CMD_PRINT:
    case CMD_TEST:
    case CMD_VERIFYENCRYPTION:
    case CMD_VIEW:
        ReadCommand(zip).run();
        break;
    case CMD_ENCODE:
        // No upload or mail follows this encoding, so encodeArchive() may remove the archive
        // itself; deliverNewArchive() withholds that permission when the archive is still to be
        // sent.
        if (prepareExistingArchive(zip))
            encodeArchive(zip, zip.options().moveArchive);
        break;
    case CMD_FTP:
    case CMD_SFTP:
    case CMD_MAILTO:
        // The three commands share one path, which looks at the transfer and mail options and not
        // at the command to decide what to send.
        deliverExistingArchive(zip);
        break;
    case CMD_FIX:
        fixArchive(zip);
        break;
    case CMD_SFX:
        makeSFX(zip);
        break;
    default:
        break;
    }
}

/// Whether what the command prints is what it was run for, so that text which could not be written fails it.
bool printsItsWork(const ZipOptions& options)
{
    switch (options.command) {
    case CMD_ADD:
        // An ordinary Add has its archive to show for itself, so lost messages do not fail it; a
        // preview has nothing but its text.
        return options.preview;
    case CMD_CONSOLE:
    case CMD_GROUPDETAIL:
    case CMD_GROUPLIST:
    case CMD_HELP:
    case CMD_LISTCERTIFICATES:
    case CMD_LISTCRYPTALGORITHMS:
    case CMD_LISTHASHALGORITHMS:
    case CMD_LISTSFXTYPES:
    case CMD_MACHINEINFO:
    case CMD_MESSAGEDIGEST:
    case CMD_OPENSSLCOPYRIGHT:
    case CMD_TEST:
    case CMD_VERIFYENCRYPTION:
    case CMD_VERSION:
    case CMD_VIEW:
        return true;
    default:
        return false;
    }
}

// Must run after the command has printed everything. A command whose text is mere commentary keeps
// its success even if that text was lost.
void requireOutputWritten(const ZipOptions& options)
{
    VXString name;
    const int error = printOutputError(name);
    if (error == 0 || !printsItsWork(options))
        return;
    // A reader that went away, as `head` does once it has its lines, ends the run as it ends any other command.
    if (error == EPIPE) {
        // The cause has to be noted first, because failCommand() does not return.
        noteStopCause(StopCause::outputClosed);
        failCommand(ERR_USER_ABORT);
    }
    const VXUINT32 status = vxLookupError(static_cast<VXUINT32>(error));
    // The size limit gets the system's reason added to the name, since ERR_CANNOT_CREATE alone
    // would not tell it from other failures. A full disk and a used-up quota share ERR_DISK_FULL.
    if (status == VX_E_FILE_TOO_BIG)
        failCommand(ERR_CANNOT_CREATE, withSystemReason(name, EFBIG));
    const bool isFull = status == VX_E_FILE_DISK_FULL || status == VX_E_FILE_QUOTA;
    failCommand(isFull ? ERR_DISK_FULL : ERR_CANNOT_CREATE, name);
}

/// Every archive command resolves names against the current folder, which may have been removed under the process.
void requireCurrentFolder()
{
    constexpr StatusError kFolderErrors[] = {
        {VX_E_FILE_NOT_FOUND, VX_E_FILE_PATH_NOT_FOUND, ERR_FILE_NOT_FOUND},
    };
    // The path itself is not used; the call is made for the exception it throws when the folder
    // cannot be determined.
    VXString folder;
    try {
        g_pFileSystem->getCurrentFolder(folder);
    } catch (const VXFileException& failure) {
        // A missing folder becomes ERR_FILE_NOT_FOUND and other failures ERR_CANNOT_OPEN. The
        // folder is shown as "." because its path could not be had.
        failCommand(errorOfStatus(failure.getStatus(), kFolderErrors, ERR_CANNOT_OPEN), L".");
    }
}

void openAndProcessArchive(ZipOptions& options)
{
    requireCurrentFolder();

    ZipFile zip(options);
    // The syntax is tested before ArchiveEach, so an Add in another syntax makes messages even if
    // both are set. These two branches derive their output names per source, which is why neither
    // needs an archive name nor calls initialize().
    if (options.command == CMD_ADD && options.parseMode != ZipOptions::PARSE_ZIP) {
        createEBS(zip);
    } else if (options.command == CMD_ADD && options.archiveEach) {
        createArchiveEach(zip);
    } else {
        if (options.archiveName.isEmpty() && options.isFileCommand())
            failCommand(ERR_NO_ARCHIVE_SPECIFIED);
        // Has to precede parseName(), which works from the settings as they stand at that moment.
        if (options.command == CMD_ADD)
            options.adjustTargetArchive();
        zip.initialize(parseName(options, options.archiveName));
        processArchiveCommand(zip);
    }
    zip.nameList().close();
}

} // namespace

void processCommand(ZipOptions& options)
{
    if (!processPlainCommand(options))
        openAndProcessArchive(options);
    requireOutputWritten(options);
}
