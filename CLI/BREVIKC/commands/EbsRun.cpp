/*
 * Writes one OpenPGP message per source file. The sources are collected completely before the
 * first message is made, so a name that matches nothing ends the run with no output written. The
 * name of each message then depends on whether the output stands for a file or a folder.
 */
#include "BREVIKC/commands/EbsRun.h"

#include "BREVIKC/commands/Failures.h"
#include "BREVIKC/commands/FileNames.h"
#include "BREVIKC/commands/SingleArchives.h"
#include "BREVIKC/commands/archive/ZipFile.h"

#include <Arcavel/VXFileSearch.h>

namespace {

/// The files that the names match, each in its folder as the user has written that.
std::vector<VXString> findSources(const ZipOptions& options)
{
    if (options.stdinData)
        return {kStandardStream};

    std::vector<VXString> sources;
    const VXFileSearchPtr search = vxCreateFileSearch(nullptr);
    for (const VXString& pattern : options.fileSpecs) {
        if (search->find(pattern, VX_SEARCH_FOLLOW_LINKS, nullptr, nullptr) == 0)
            failCommand(ERR_FILE_NOT_FOUND, pattern);
        const VXString folder = getFolderOf(pattern.view());
        for (VXUINT32 index = 0; index < search->getCount(); ++index) {
            VXString path;
            search->getFileName(index, path);
            sources.push_back(hasWildCard(folder.view()) ? path : folder + vxFileNameFindName(path));
        }
    }
    return sources;
}

} // namespace

void createEBS(ZipFile& zip)
{
    const ZipOptions& options = zip.options();
    SingleArchives messages(zip, options.isOptionSpecified(OPT_OVERWRITE) ? VX_OVERWRITE_ALWAYS : VX_OVERWRITE_PROMPT);
    const std::vector<VXString> sources = findSources(options);
    const VXString output = options.stdoutData ? kStandardStream : options.substitute(options.archiveName);

    // With several sources, the output is a folder.
    const bool namesFile = options.stdoutData || (!output.isEmpty() && sources.size() == 1);
    const VXCSTR extension = getWrittenExtension(options, VX_ARCHIVE_TYPE_OPENPGP);
    // One source with an output name is written under exactly that name, with no extension added.
    // Otherwise "out" and "docs/a.txt" give "out/docs/a.txt." plus the extension. The result is
    // not looked at, so the loop goes on after a message that could not be made.
    for (const VXString& source : sources)
        messages.create(source, namesFile ? output : withTrailingSlash(output) + source + L"." + extension);
}
