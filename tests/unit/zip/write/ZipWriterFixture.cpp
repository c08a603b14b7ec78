/*
 * Provides the steps from which the writer tests are built: create a writer, add items, save, and
 * read the result back. write() runs the whole sequence, while the other helpers let a test step
 * in between. They share the fixture's options, item options and listener, so a test changes later
 * items by changing those objects. read() depends on the listener too, as it takes the outcome of
 * each checksum from there.
 */
#include "ZipWriterFixture.h"

#include "engine/ItemRange.h"
#include "streams/FilteredStream.h"

#include <sys/stat.h>

namespace {

/// The listener uses one up whenever a context has not seen the password work yet.
constexpr std::size_t kPasswordUses = 20;

// Forwards the inner stream's data unchanged, but reports the given abilities in place of the
// inner stream's own, and can turn the end of the data into a failure.
class AwkwardSource final : public FilteredStream {
public:
    AwkwardSource(VXStream* inner, VXUINT32 abilities, VXUINT32 failure)
        : FilteredStream(inner), m_abilities(abilities), m_failure(failure)
    {}

    VXUINT32 read(void* buffer, VXUINT32 size) override
    {
        const VXUINT32 count = inner().read(buffer, size);
        // A count of zero marks the end, so the reader has been given all the content before the
        // failure strikes.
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

ZipWriterFixture::ZipWriterFixture()
{
    listener->passwords.assign(kPasswordUses, "secret");
    itemOptions->setOptionFlags(VX_ITEM_OPTION_STORE_FOLDERS);
}

VXCreateArchivePtr ZipWriterFixture::create(std::string_view name, VXUINT32 flags)
{
    return vxCreateArchiveFileEx(session, context, folder.widePath(name), VX_ARCHIVE_TYPE_ZIP, nullptr, options,
                                 flags | VX_ARCHIVE_FLAG_CASE_SENSITIVE);
}

VXStat ZipWriterFixture::fileStat(std::string_view name, VXUINT64 size)
{
    struct stat status {};
    status.st_mode = S_IFREG | 0644;
    status.st_size = size;
    // One fixed time for all entries lets tests compare whole archives byte by byte.
    status.st_atime = status.st_mtime = status.st_ctime = 1'600'000'000;
    VXStat stat(status);
    stat.setName(VXString(name));
    return stat;
}

VXArchiveItem* ZipWriterFixture::add(VXCreateArchive* writer, std::string_view name, const std::string& content)
{
    // Empty content is passed as no stream at all, not as a stream without data.
    return addFrom(writer, name, content.size(), content.empty() ? nullptr : vxMake<StringStream>(content));
}

// `size` is merely what the stat announces. The source may deliver another amount, which tests use
// to provoke wrong size estimates.
VXArchiveItem* ZipWriterFixture::addFrom(VXCreateArchive* writer, std::string_view name, VXUINT64 size,
                                         VXStream* source)
{
    VXStat stat = fileStat(name, size);
    return writer->addItem(context, stat, nullptr, source, itemOptions);
}

void ZipWriterFixture::write(std::string_view name, const FileContents& contents, VXUINT32 flags)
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

FileContents ZipWriterFixture::read(VXExtractArchive* archive)
{
    FileContents contents;
    for (VXArchiveItem* item : ItemRange::tree(archive, VX_ITEM_FLAG_NON_FOLDER | VX_ITEM_FLAG_HAS_ALT_STREAMS)) {
        const auto target = vxMake<StringStream>();
        archive->extractToStream(context, item, target, VX_EXTRACT_STREAM_CHECKED);
        const std::string path = vxNarrow(item->getPath());
        // The last checksum result belongs to the item just extracted, so it must be looked up
        // before the next extraction. A failed expectation does not end the loop, so each bad
        // entry is reported by its path.
        EXPECT_EQ(listener->results(VX_PROGRESS_CHECKSUM).back(), VX_S_OK) << path;
        contents[path] = target->data;
    }
    return contents;
}
