// The self-extractor: this program, an options block and a ZIP archive in one file.

#include "SfxListener.h"
#include "core/TerminalMode.h"
#include "zip/sfx/ZipSfxOptions.h"

#include <Arcavel/VXArchiveFactory.h>
#include <Arcavel/VXFileStream.h>
#include <Arcavel/VXItemOptions.h>
#include <Arcavel/VXLocale.h>
#include <Arcavel/VXSession.h>

#include <cstdio>

#include <link.h>
#include <sys/stat.h>

/// The linker's name for this program's own ELF header.
extern "C" const ElfW(Ehdr) __ehdr_start;

namespace {

constexpr VXCSTR kOwnFile = L"/proc/self/exe";
/// What the archiver answers when an extraction fails, so that a job can treat both alike.
constexpr int kExtractionFailed = 19;
/// What the archiver answers when a question meets the end of its input.
constexpr int kInputEnded = 255;

/// Where the options block is to be found: behind the section headers, which end the program.
VXUINT64 optionsPosition()
{
    const VXUINT64 end = __ehdr_start.e_shoff + VXUINT64{__ehdr_start.e_shnum} * __ehdr_start.e_shentsize;
    return end - end % ZipSfxOptions::kAlignment;
}

VXPtr<VXZipSfxOptions> loadOptions(VXStream& file)
{
    const VXPtr<VXZipSfxOptions> options = vxCreateZipSfxOptions();
    file.seek(optionsPosition(), VX_SEEK_DIR_BEGIN);
    if (!options->load(&file))
        vxRaise(VX_E_ARCHIVE_INVALID_FORMAT);
    return options;
}

VXPtr<VXItemOptions> extractionOptions(VXUINT16 sfxFlags)
{
    const VXPtr<VXItemOptions> options = vxCreateItemOptions(VX_ARCHIVE_TYPE_ZIP);
    options->setAttributeMask(~vxAttributesOfMode(S_ISUID | S_ISGID));
    switch (sfxFlags & VX_SFX_OVERWRITE_MASK) {
    case VX_SFX_OVERWRITE_ALWAYS:
        options->setOverwrite(VX_OVERWRITE_ALWAYS);
        break;
    case VX_SFX_OVERWRITE_NEVER:
        options->setOverwrite(VX_OVERWRITE_NEVER);
        break;
    case VX_SFX_OVERWRITE_UPDATE:
        options->setProcessMode(VX_PROCESS_MODE_UPDATE);
        break;
    case VX_SFX_OVERWRITE_FRESHEN:
        options->setProcessMode(VX_PROCESS_MODE_FRESHEN);
        break;
    default:
        options->setOverwrite(VX_OVERWRITE_PROMPT);
    }
    return options;
}

void extractSelf(SfxListener& listener)
{
    const VXPtr<VXSession> session = vxCreateSession();
    const VXPtr<VXArchiveContext> context = vxCreateArchiveContext(session);
    context->addProgressListener(&listener);
    context->setPasswordListener(&listener);
    context->setFilterListener(&listener);

    const auto options = loadOptions(*vxCreateFileStream(kOwnFile, VX_OPEN_FOR_READ, VX_SHARE_READ, VX_OPEN_EXISTING));
    const VXExtractArchiveFilePtr archive = vxOpenArchiveFile(session, context, kOwnFile, VX_ARCHIVE_TYPE_ZIP, nullptr);
    // Paths are always kept: without them, files of the same name would overwrite each other.
    archive->extractFilePattern(context, nullptr, options->getDestination(), nullptr,
                                extractionOptions(options->getFlags()), nullptr,
                                VX_EXTRACT_KEEP_PATH | VX_EXTRACT_RECURSE | VX_EXTRACT_NO_FOLDER_PROMPT);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 1) {
        std::fputs("This is a self-extracting ZIP archive. Run it without arguments to extract its files.\n", stderr);
        return EXIT_FAILURE;
    }
    vxInitLocale();
    vxStopWithTerminal();
    const auto listener = vxMake<SfxListener>();
    try {
        extractSelf(*listener);
    } catch (...) {
        if (!listener->hasMetEndOfInput())
            listener->reportFailure(VXString(argv[0]), vxCurrentExceptionStatus());
    }
    if (listener->hasMetEndOfInput()) {
        std::fflush(stdout);
        std::fputs("End of input where an answer was needed\n", stderr);
        return kInputEnded;
    }
    return listener->hasFailed() ? kExtractionFailed : EXIT_SUCCESS;
}
