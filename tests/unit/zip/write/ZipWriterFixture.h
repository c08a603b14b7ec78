#pragma once

#include "support/StringStream.h"
#include "support/ZipTesting.h"

#include <Arcavel/VXArchiveFactory.h>
#include <Arcavel/VXArchiveOptions.h>
#include <Arcavel/VXItemOptions.h>

/// Delivers `content`, then raises `failure` unless that is VX_S_OK. `abilities` are its VX_STREAM_ flags.
VXStreamPtr awkwardSource(std::string content, VXUINT32 abilities, VXUINT32 failure = VX_S_OK);

/// Writes archives into a folder of its own, with the password "secret" on offer.
class ZipWriterFixture : public ZipFixture {
protected:
    ZipWriterFixture();

    VXCreateArchivePtr create(std::string_view name, VXUINT32 flags = 0);

    static VXStat fileStat(std::string_view name, VXUINT64 size);
    VXArchiveItem* add(VXCreateArchive* writer, std::string_view name, const std::string& content);
    VXArchiveItem* addFrom(VXCreateArchive* writer, std::string_view name, VXUINT64 size, VXStream* source);
    /// Writes a whole archive.
    void write(std::string_view name, const FileContents& contents, VXUINT32 flags = 0);
    /// Adds the files and the real folders of `source`.
    void copyAll(VXCreateArchive* writer, VXExtractArchive* source);

    /// What the engine's reader finds; an entry that fails its check fails the test.
    FileContents read(VXExtractArchive* archive);
    FileContents read(const std::string& name) { return read(open(name)); }

    VXPtr<VXArchiveOptions> options = vxCreateArchiveOptions(VX_ARCHIVE_TYPE_ZIP);
    VXPtr<VXItemOptions> itemOptions = vxCreateItemOptions(VX_ARCHIVE_TYPE_ZIP);
};
