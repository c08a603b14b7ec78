/*
 * Opens, fills, edits, saves and unpacks archives in the fixture's temporary folder, where names
 * given by a test are resolved. Reading goes through openFile and extractTo, or through
 * extractPiped, which joins a shell pipe to the same extractTo. Writing starts with edit or
 * newArchive, continues with add and ends with save. The two option objects are shared by these
 * calls, so a test that changes them affects every later step.
 */
#include "support/ArchiveTesting.h"

#include "engine/extract/ExtractArchiveFile.h"

#include <Arcavel/VXArchiveItemSet.h>
#include <Arcavel/VXFileStream.h>

#include <cstdio>

ArchiveFixture::ArchiveFixture()
{
    itemOptions->setOptionFlags(VX_ITEM_OPTION_STORE_FOLDERS);
    itemOptions->setAttributeMask(VXUINT32_MAX);
    itemOptions->setOverwrite(VX_OVERWRITE_ALWAYS);
    itemOptions->setPathStorage(VX_PATH_STORE_RELATIVE);
}

VXExtractArchiveFilePtr ArchiveFixture::openFile(const std::string& name, VXArchiveOptions* options)
{
    return vxOpenArchiveFile(session, context, folder.widePath(name), VX_ARCHIVE_TYPE_UNKNOWN, options);
}

VXPtr<VXArchiveOptions> ArchiveFixture::storedPGPName()
{
    VXPtr<VXArchiveOptions> options = vxCreateArchiveOptions(VX_ARCHIVE_TYPE_OPENPGP);
    options->setFlags(VX_ARCHIVE_OPTION_USE_PGP_NAME);
    return options;
}

void ArchiveFixture::withPipe(const std::string& command, const char* mode, const std::function<void(VXStream*)>& use)
{
    // The command runs inside the folder, so it can use plain relative names. The deleter is
    // pclose, which also waits for the command to finish.
    const std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(("cd " + folder.path() + " && " + command).c_str(), mode),
                                                     pclose);
    // A failed ASSERT leaves only this function: `use` is not called, but the calling test goes
    // on.
    ASSERT_TRUE(pipe);
    // The stream must not close the handle, because the unique_ptr does so with pclose.
    use(vxCreateFileStreamFromHandle(pipe.get(), VX_FILE_STREAM_NO_CLOSE));
}

VXUINT32 ArchiveFixture::extractTo(VXExtractArchiveFile* archive, const std::string& destination, VXUINT32 flags)
{
    return archive->extractFileSet(context, nullptr, folder.widePath(destination), nullptr, itemOptions, nullptr,
                                   VX_EXTRACT_KEEP_PATH | VX_EXTRACT_RECURSE | flags, VX_ITEM_FILES_AND_FOLDERS, 0,
                                   VX_DEPTH_UNLIMITED);
}

void ArchiveFixture::extractPiped(const std::string& name, VX_ARCHIVE_TYPE type, const std::string& destination)
{
    const auto options = vxCreateArchiveOptions(type);
    options->setFlags(VX_ARCHIVE_OPTION_SEQUENTIAL);
    withPipe("cat " + name, "r", [&](VXStream* pipe) {
        extractTo(vxMake<ExtractArchiveFile>(vxOpenArchiveStream(session, context, pipe, type, options)), destination);
    });
}

VXDelayArchivePtr ArchiveFixture::edit(const std::string& name)
{
    return vxOpenDelayFile(session, context, folder.widePath(name), VX_ARCHIVE_TYPE_UNKNOWN, archiveOptions);
}

VXDelayArchivePtr ArchiveFixture::newArchive(VX_ARCHIVE_TYPE type)
{
    return vxOpenDelayFile(session, context, nullptr, type, archiveOptions);
}

VXUINT32 ArchiveFixture::add(VXArchiveAddFile* archive, const std::string& pattern)
{
    itemOptions->setRelativePath(folder.widePath(pattern.substr(0, pattern.find('/') + 1)));
    return archive->addFilePattern(context, folder.widePath(pattern), nullptr, itemOptions, nullptr,
                                   VX_ADD_RECURSE | VX_ADD_USE_PATH);
}

void ArchiveFixture::save(VXDelayArchive* archive, const std::string& name)
{
    // The temporary wide path lives until the whole call has returned, so the pointer from str()
    // stays valid for it.
    archive->save(context, name.empty() ? nullptr : folder.widePath(name).str(), nullptr, archiveOptions, nullptr,
                  VX_ITEM_SORT_NONE);
}

std::string ArchiveFixture::describe(const std::string& name) const
{
    // Files yield two lines, one from printf and one from cksum; other kinds yield only the first.
    // Sorting in the C locale makes the text independent of directory order and language, so two
    // trees can be compared as strings.
    return folder.run("cd " + name +
                      " && find . -mindepth 1 -printf '%p %M %n %l\\n' -type f -exec cksum {} + | LC_ALL=C sort");
}
