#pragma once

#include "support/ZipTesting.h"

#include <Arcavel/VXArchiveFactory.h>
#include <Arcavel/VXArchiveOptions.h>
#include <Arcavel/VXDelayArchive.h>
#include <Arcavel/VXItemOptions.h>

#include <functional>

/// Works with archives of any format, and with the files that go into them and come out.
class ArchiveFixture : public ZipFixture {
protected:
    /// The item options keep every attribute, folder and link, and overwrite without asking.
    ArchiveFixture();

    VXExtractArchiveFilePtr openFile(const std::string& name, VXArchiveOptions* options = nullptr);
    /// Options that read an OpenPGP message under the name stored in it.
    static VXPtr<VXArchiveOptions> storedPGPName();
    /// Opens a real pipe from a shell command, and closes it after `use`.
    void withPipe(const std::string& command, const char* mode, const std::function<void(VXStream*)>& use);
    VXUINT32 extractTo(VXExtractArchiveFile* archive, const std::string& destination, VXUINT32 flags = 0);
    /// Extracts in one pass, from a pipe.
    void extractPiped(const std::string& name, VX_ARCHIVE_TYPE type, const std::string& destination);

    VXDelayArchivePtr edit(const std::string& name);
    VXDelayArchivePtr newArchive(VX_ARCHIVE_TYPE type);
    /// Adds what a pattern finds, with everything below it, under the paths that follow its first folder.
    VXUINT32 add(VXArchiveAddFile* archive, const std::string& pattern);
    /// Without a name, over the archive's source.
    void save(VXDelayArchive* archive, const std::string& name = {});

    /// Everything below a folder: paths, kinds, modes, link counts, link texts and checksums.
    std::string describe(const std::string& name) const;

    const VXPtr<VXItemOptions> itemOptions = vxCreateItemOptions(VX_ARCHIVE_TYPE_ZIP);
    const VXPtr<VXArchiveOptions> archiveOptions = vxCreateArchiveOptions(VX_ARCHIVE_TYPE_ZIP);
};
