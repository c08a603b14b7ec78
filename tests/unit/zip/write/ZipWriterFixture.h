#pragma once

#include "support/StringStream.h"
#include "support/TempFolder.h"
#include "support/Testing.h"

#include <Arcavel/VXArchiveContext.h>
#include <Arcavel/VXArchiveFactory.h>
#include <Arcavel/VXArchiveOptions.h>
#include <Arcavel/VXItemOptions.h>
#include <Arcavel/VXSession.h>

#include <functional>
#include <map>

/// The files of an archive, by path.
using ZipContents = std::map<std::string, std::string>;

/// Delivers `content`, then raises `failure` unless that is VX_S_OK. `abilities` are its VX_STREAM_ flags.
VXStreamPtr awkwardSource(std::string content, VXUINT32 abilities, VXUINT32 failure = VX_S_OK);

/// Writes archives into a folder of its own, with the password "secret" on offer.
class ZipWriterFixture : public testing::Test {
protected:
    ZipWriterFixture();

    VXCreateArchivePtr create(std::string_view name, VXUINT32 flags = 0);
    VXExtractArchivePtr open(std::string_view name, VX_ARCHIVE_TYPE type = VX_ARCHIVE_TYPE_ZIP);

    static VXStat fileStat(std::string_view name, VXUINT64 size);
    VXArchiveItem* add(VXCreateArchive* writer, std::string_view name, const std::string& content);
    VXArchiveItem* addFrom(VXCreateArchive* writer, std::string_view name, VXUINT64 size, VXStream* source);
    /// Writes a whole archive.
    void write(std::string_view name, const ZipContents& contents, VXUINT32 flags = 0);
    /// Adds the files and the real folders of `source`.
    void copyAll(VXCreateArchive* writer, VXExtractArchive* source);

    /// What the engine's reader finds; an entry that fails its check fails the test.
    ZipContents read(VXExtractArchive* archive);
    ZipContents read(std::string_view name) { return read(open(name)); }

    /// The results with which the notifications of that kind have ended.
    std::vector<VXUINT32> endsOf(VX_PROGRESS kind) const;

    TempFolder folder;
    const VXPtr<VXSession> session = vxCreateSession();
    const VXPtr<VXArchiveContext> context = vxCreateArchiveContext(session);
    VXPtr<VXArchiveOptions> options = vxCreateArchiveOptions(VX_ARCHIVE_TYPE_ZIP);
    VXPtr<VXItemOptions> itemOptions = vxCreateItemOptions(VX_ARCHIVE_TYPE_ZIP);
    bool hasPassword = true;
    std::function<VXUINT32(VX_PROGRESS kind)> onBegin = [](VX_PROGRESS) { return VX_S_OK; };

private:
    class Listener;

    std::vector<std::pair<VX_PROGRESS, VXUINT32>> m_ends;
};
