#include "ZipWriterFixture.h"

#include "engine/ItemRange.h"
#include "streams/FilteredStream.h"

#include <sys/stat.h>

namespace {

class AwkwardSource final : public FilteredStream {
public:
    AwkwardSource(VXStream* inner, VXUINT32 abilities, VXUINT32 failure)
        : FilteredStream(inner), m_abilities(abilities), m_failure(failure)
    {}

    VXUINT32 read(void* buffer, VXUINT32 size) override
    {
        const VXUINT32 count = inner().read(buffer, size);
        VX_RAISE_IF(count == 0 && m_failure != VX_S_OK, m_failure);
        return count;
    }

    VXUINT32 write(const void*, VXUINT32) override { vxRaise(VX_E_STREAM_CANNOT_WRITE); }
    VXUINT32 getStat(VXStat*) override { return m_abilities; }

private:
    const VXUINT32 m_abilities;
    const VXUINT32 m_failure;
};

} // namespace

VXStreamPtr awkwardSource(std::string content, VXUINT32 abilities, VXUINT32 failure)
{
    return vxMake<AwkwardSource>(vxMake<StringStream>(std::move(content)), abilities, failure);
}

class ZipWriterFixture::Listener final
    : public VXSmartObject<VXProgressListener, VXPasswordListener, VXSplitArchiveListener> {
public:
    explicit Listener(ZipWriterFixture& test) : m_test(test) {}

    VXUINT32 onProgressBegin(VXArchiveRootFolder*, VXArchiveItem*, VX_PROGRESS kind, VXCSTR, VXUINT64) override
    {
        return m_test.onBegin(kind);
    }

    VXUINT32 onProgress(VXArchiveRootFolder*, VXArchiveItem*, VX_PROGRESS, VXCSTR, VXUINT64, VXUINT64) override
    {
        return VX_S_OK;
    }

    VXUINT32 onProgressEnd(VXArchiveRootFolder*, VXArchiveItem* item, VX_PROGRESS kind, VXCSTR,
                           VXUINT32 result) override
    {
        // Like a real listener it looks at the item, which no other thread may be changing.
        if (item) {
            VXStat stat;
            item->getStat(stat, VX_ITEM_STAT_FULL_NAME, nullptr);
            item->getEncryptMethod(nullptr, nullptr);
        }
        m_test.m_ends.emplace_back(kind, result);
        return VX_S_OK;
    }

    VXUINT32 onNeedPassword(VXArchiveRootFolder*, const VXStat&, VXUINT32, VXUINT32, VXUINT32 retry, VXBuffer& password,
                            VXPtr<VXCertificateStore>*) override
    {
        if (retry > 0 || !m_test.hasPassword)
            return VX_E_CANCEL;
        password = VXBuffer(bytesOf("secret"));
        return VX_S_OK;
    }

    VXUINT32 onNeedDirectory(VXUINT32, VXBOOL, VXCSTR, VXString&) override { return VX_E_CANCEL; }
    VXUINT32 onDisplayError(VX_SPLIT_ERROR) override { return VX_E_CANCEL; }
    VXUINT32 askOverwrite(VXCSTR, VXBOOL&) override { return VX_E_CANCEL; }

private:
    ZipWriterFixture& m_test;
};

ZipWriterFixture::ZipWriterFixture()
{
    const auto listener = vxMake<Listener>(*this);
    context->addProgressListener(listener);
    context->setPasswordListener(listener);
    context->setSplitListener(listener);
    itemOptions->setOptionFlags(VX_ITEM_OPTION_STORE_FOLDERS);
}

VXCreateArchivePtr ZipWriterFixture::create(std::string_view name, VXUINT32 flags)
{
    return vxCreateArchiveFileEx(session, context, folder.widePath(name), VX_ARCHIVE_TYPE_ZIP, nullptr, options,
                                 flags | VX_ARCHIVE_FLAG_CASE_SENSITIVE);
}

VXExtractArchivePtr ZipWriterFixture::open(std::string_view name, VX_ARCHIVE_TYPE type)
{
    return vxOpenArchiveFile(session, context, folder.widePath(name), type, nullptr);
}

VXStat ZipWriterFixture::fileStat(std::string_view name, VXUINT64 size)
{
    struct stat status {};
    status.st_mode = S_IFREG | 0644;
    status.st_size = size;
    status.st_atime = status.st_mtime = status.st_ctime = 1'600'000'000;
    VXStat stat(status);
    stat.setName(VXString(name));
    return stat;
}

VXArchiveItem* ZipWriterFixture::add(VXCreateArchive* writer, std::string_view name, const std::string& content)
{
    return addFrom(writer, name, content.size(), content.empty() ? nullptr : vxMake<StringStream>(content));
}

VXArchiveItem* ZipWriterFixture::addFrom(VXCreateArchive* writer, std::string_view name, VXUINT64 size,
                                         VXStream* source)
{
    VXStat stat = fileStat(name, size);
    return writer->addItem(context, stat, nullptr, source, itemOptions);
}

void ZipWriterFixture::write(std::string_view name, const ZipContents& contents, VXUINT32 flags)
{
    const VXCreateArchivePtr writer = create(name, flags);
    for (const auto& [path, content] : contents)
        add(writer, path, content);
    writer->save(context);
}

void ZipWriterFixture::copyAll(VXCreateArchive* writer, VXExtractArchive* source)
{
    for (VXArchiveItem* item : ItemRange::tree(source, VX_ITEM_FILES_AND_FOLDERS, VX_ITEM_FLAG_VIRTUAL)) {
        VXStat stat(item->getPath(), VX_STAT_NAME);
        writer->addExistingItem(context, source, item, nullptr, &stat, itemOptions);
    }
}

ZipContents ZipWriterFixture::read(VXExtractArchive* archive)
{
    ZipContents contents;
    for (VXArchiveItem* item : ItemRange::tree(archive, VX_ITEM_FLAG_NON_FOLDER | VX_ITEM_FLAG_HAS_ALT_STREAMS)) {
        const auto target = vxMake<StringStream>();
        archive->extractToStream(context, item, target, VX_EXTRACT_STREAM_CHECKED);
        const std::string path = vxNarrow(item->getPath());
        EXPECT_EQ(endsOf(VX_PROGRESS_CHECKSUM).back(), VX_S_OK) << path;
        contents[path] = target->data;
    }
    return contents;
}

std::vector<VXUINT32> ZipWriterFixture::endsOf(VX_PROGRESS kind) const
{
    std::vector<VXUINT32> results;
    for (const auto& [ended, result] : m_ends) {
        if (ended == kind)
            results.push_back(result);
    }
    return results;
}
