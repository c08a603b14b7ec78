/*
 * Adds items to one multithreaded archive writer from several threads at once and checks what
 * save() then makes of them. File names and contents depend on the file number alone, so it does
 * not matter which thread takes which number. The workers share one atomic counter and have all
 * finished before save() is called. The tests compare the result with an archive written by one
 * thread, abort from within the workers, and let the output run full.
 */
#include "ZipWriterFixture.h"

#include "engine/ItemRange.h"

#include <thread>

namespace {

class ZipThreadsTest : public ZipWriterFixture {
protected:
    static constexpr int kThreads = 4;
    static constexpr int kFiles = 200;

    // The number itself ends the name, so no two files collide, while the folders repeat: file 47
    // becomes "d5/e7/f47".
    static std::string nameOf(int file)
    {
        return "d" + std::to_string(file % 7) + "/e" + std::to_string(file % 40) + "/f" + std::to_string(file);
    }
    /// Some are larger than a buffer, and some do not compress.
    static std::string contentOf(int file)
    {
        // Files 1, 51, 101 and 151 get 400,000 bytes; the others grow with their number, from file
        // 0, which is empty, to 7,363 bytes for file 199.
        const std::size_t size = file % 50 == 1 ? 400'000 : file * 37;
        return file % 3 == 0 ? randomBytes(size, file) : randomText(size, file);
    }

    /// Runs `work` for every file, on several threads.
    static void inParallel(const std::function<void(int file)>& work)
    {
        std::atomic<int> next = 0;
        // Declared after the counter and therefore destroyed before it: the jthread destructors
        // join here, so the function returns only when all work is done.
        std::vector<std::jthread> threads;
        for (int i = 0; i < kThreads; ++i) {
            threads.emplace_back([&] {
                // Each number goes to exactly one thread. An exception that left `work` would end
                // the process, as nothing in the thread catches it.
                for (int file = next++; file < kFiles; file = next++)
                    work(file);
            });
        }
    }

    /// The paths in the directory's order, each with its stored bytes.
    std::vector<std::pair<std::string, std::string>> storedEntries(const std::string& name)
    {
        std::vector<std::pair<std::string, std::string>> entries;
        const VXExtractArchivePtr archive = open(name);
        for (VXArchiveItem* item : ItemRange::tree(archive, VX_ITEM_FLAG_NON_FOLDER)) {
            // The raw bytes are compared rather than the unpacked ones, so a difference in
            // compression shows as well.
            const VXStreamPtr stored = archive->extractStream(context, item, VX_EXTRACT_STREAM_RAW);
            entries.emplace_back(vxNarrow(item->getPath()), readToEnd(stored));
        }
        return entries;
    }
};

TEST_F(ZipThreadsTest, SeveralThreadsStoreWhatOneDoesAndOutliveFailures)
{
    const auto fails = [](int file) { return file % 9 == 4; };
    FileContents contents;
    for (int file = 0; file < kFiles; ++file) {
        // Files 4, 13, 22 and so on are missing from the reference, because adding them raises in
        // the threaded run.
        if (!fails(file))
            contents[nameOf(file)] = contentOf(file);
    }
    write("one.zip", contents);

    // Fewer buffers than items in flight.
    vx_qi<VXArchiveOptions3>(options)->setThreadLimit(1);
    const VXCreateArchivePtr writer = create("many.zip", VX_ARCHIVE_FLAG_MULTITHREADED);
    inParallel([&](int file) {
        if (!fails(file))
            return void(add(writer, nameOf(file), contentOf(file)));
        const VXStreamPtr source = awkwardSource(contentOf(file), 0, VX_E_FILE_CANNOT_READ);
        EXPECT_RAISES(VX_E_FILE_CANNOT_READ, addFrom(writer, nameOf(file), 1, source));
    });
    writer->save(context);

    // Comparing vectors also compares the order of the entries, although the threads add them in
    // varying order.
    EXPECT_TRUE(storedEntries("many.zip") == storedEntries("one.zip"));
    EXPECT_EQ(folder.run("unzip -tq many.zip >&2; unzip -Z1 many.zip"), folder.run("unzip -Z1 one.zip"));
}

TEST_F(ZipThreadsTest, AnyThreadMayAbort)
{
    itemOptions->setEncryptMethod(VX_ENCRYPT_METHOD_AES128, 128, 0);
    const VXCreateArchivePtr writer = create("a.zip", VX_ARCHIVE_FLAG_MULTITHREADED);
    inParallel([&](int file) {
        // Two files abort, so a second abort has to be harmless, and both workers still go on to
        // add their file.
        if (file == 100 || file == 101)
            writer->abort(context);
        const VXUINT32 status = statusOf([&] { add(writer, nameOf(file), contentOf(file)); });
        // Timing decides which of the two a file gets: adds that come too late find the archive
        // read-only.
        EXPECT_TRUE(status == VX_S_OK || status == VX_E_ARCHIVE_READ_ONLY) << status;
    });
    EXPECT_RAISES(VX_E_ABORT, writer->save(context));
    EXPECT_FALSE(folder.exists("a.zip"));
}

TEST_F(ZipThreadsTest, AFailingOutputHoldsUpNoThread)
{
    const auto output = vxMake<StringStream>();
    // File 51 alone, 400,000 random bytes, is more than this output takes.
    output->capacity = 20'000;
    vx_qi<VXArchiveOptions3>(options)->setThreadLimit(1);
    const VXCreateArchivePtr writer =
        vxCreateArchiveStreamEx(session, context, output, VX_ARCHIVE_TYPE_ZIP, options, VX_ARCHIVE_FLAG_MULTITHREADED);
    // The failure has to surface in save() only; raised by an add, it would leave a worker thread
    // uncaught.
    inParallel([&](int file) { add(writer, nameOf(file), contentOf(file)); });
    EXPECT_RAISES(VX_E_STREAM_FULL, writer->save(context));
}

} // namespace
