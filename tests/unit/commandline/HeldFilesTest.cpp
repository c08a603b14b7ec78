/*
 * Checks what HeldFiles can tell about a file between its opening, its delivery and the move that
 * follows. A file is opened, something is done to it from outside, and the holder is asked by
 * index whether it still is what was opened and by name whether that name still leads to what was
 * sent. The first test runs through the kinds of change, the second covers a short read, and the
 * third follows several archives that are held one after another.
 */
#include "BREVIKC/delivery/HeldFiles.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

/// A change that another program makes to "a.zip" once a run holds it.
struct Change {
    const char* name;
    std::function<void(const TempFolder&)> make;
    /// What the delivery that comes next is told.
    const char* notAsOpened;
    /// What the move after the deliveries is told.
    const char* notStillSent;
};

// Changes the same file rather than making a new one, so the holder's open file is affected too.
// `flags` chooses between appending (10 + 4 = 14 bytes) and overwriting from the start (5 of the
// 10 bytes, size unchanged).
void writeInPlace(const TempFolder& folder, std::string_view data, int flags)
{
    const int file = open(folder.path("a.zip").c_str(), O_WRONLY | flags);
    ASSERT_GE(file, 0);
    ASSERT_EQ(write(file, data.data(), data.size()), static_cast<ssize_t>(data.size()));
    // The clock that dates a write may not have moved since the file was made.
    const timespec times[2] = {{0, UTIME_OMIT}, {1, 0}};
    // Dates the write to one second after the epoch and leaves the access time alone. In the
    // "written" case the size cannot give the change away, so the date has to differ.
    ASSERT_EQ(futimens(file, times), 0);
    close(file);
}

// The first three changes alter the opened file itself, so both questions get an answer. The last
// three touch nothing but the name: the delivery can still read what was opened, and the move
// alone is refused.
const Change kChanges[] = {
    {"none", [](const TempFolder&) {}, "", ""},
    {"cut", [](const TempFolder& folder) { fs::resize_file(folder.path("a.zip"), 4); },
     "it had 10 bytes when the run opened it, and has 4 bytes now", "it changed after it was sent"},
    {"grown", [](const TempFolder& folder) { writeInPlace(folder, "more", O_APPEND); },
     "it had 10 bytes when the run opened it, and has 14 bytes now", "it changed after it was sent"},
    {"written", [](const TempFolder& folder) { writeInPlace(folder, "other", 0); },
     "it was written to after the run opened it, and still has 10 bytes", "it changed after it was sent"},
    {"renamed", [](const TempFolder& folder) { fs::rename(folder.path("a.zip"), folder.path("b.zip")); }, "",
     "it was renamed after it was sent"},
    {"removed", [](const TempFolder& folder) { fs::remove(folder.path("a.zip")); }, "",
     "it was removed after it was sent"},
    {"replaced",
     [](const TempFolder& folder) {
         // Has the size and the bytes of the file it replaces, so neither can give the replacement
         // away.
         folder.write("new.zip", "0123456789");
         fs::rename(folder.path("new.zip"), folder.path("a.zip"));
     },
     "", "another file took its name after it was sent"},
};

TEST(HeldFiles, TellHowAFileChangedAfterTheRunOpenedIt)
{
    for (const Change& change : kChanges) {
        SCOPED_TRACE(change.name);
        const TempFolder folder;
        folder.write("a.zip", "0123456789");
        const VXString name = folder.widePath("a.zip");
        const HeldFiles files(std::vector<VXString>{name});
        change.make(folder);
        EXPECT_EQ(files.whyNotAsOpened(0), VXString(change.notAsOpened));
        EXPECT_EQ(files.whyNotStillSent(name), VXString(change.notStillSent));
        // The size is the one at opening, even after "cut" has left 4 bytes.
        EXPECT_EQ(files.size(0), 10U);
    }
}

TEST(HeldFiles, TellWhatADeliveryFoundOfAFileThatSeemsTheSame)
{
    const TempFolder folder;
    folder.write("a.zip", "0123456789");
    const HeldFiles files(std::vector<VXString>{folder.widePath("a.zip")});
    EXPECT_EQ(files.whyNotAsOpened(0, 10), VXString());
    // The second argument is the number of bytes that the delivery could read; 4 of 10 is reported
    // although the file itself looks unchanged.
    EXPECT_EQ(files.whyNotAsOpened(0, 4),
              VXString(L"it had 10 bytes when the run opened it, of which 4 bytes could be read"));
}

TEST(HeldFiles, HoldOneArchiveAtATimeAndRememberWhatTheyOpened)
{
    const TempFolder folder;
    for (const char* name : {"a.z01", "a.zip", "b.zip"})
        folder.write(name, name);
    // Files are numbered across the archives: a.z01 is 0, a.zip 1, missing.zip 2 and b.zip 3.
    const std::vector<std::vector<VXString>> archives = {{folder.widePath("a.z01"), folder.widePath("a.zip")},
                                                         {folder.widePath("missing.zip")},
                                                         {folder.widePath("b.zip")}};
    HeldFiles files(archives);
    ASSERT_EQ(files.archiveCount(), 3U);
    EXPECT_EQ(files.names().size(), 4U);
    EXPECT_EQ(files.rewound(0), nullptr);

    files.hold(0);
    ASSERT_NE(files.rewound(1), nullptr);
    VXStream* const held = files.rewound(0);
    // Holding the same archive again keeps its open stream.
    files.hold(0);
    EXPECT_EQ(files.rewound(0), held);

    // Moving on lets go of the archive before, and a file that cannot be opened keeps the system's
    // reason.
    files.hold(1);
    EXPECT_EQ(files.rewound(0), nullptr);
    EXPECT_EQ(files.rewound(2), nullptr);
    EXPECT_EQ(files.whyNotAsOpened(2), VXString(L"No such file or directory"));

    files.hold(2);
    files.release();
    EXPECT_EQ(files.rewound(3), nullptr);
    fs::remove(folder.path("a.zip"));
    EXPECT_EQ(files.whyNotStillSent(folder.widePath("a.z01")), VXString());
    // Once released, a file can no longer be told to be removed rather than renamed, as it could
    // in the first test.
    EXPECT_EQ(files.whyNotStillSent(folder.widePath("a.zip")),
              VXString(L"it was removed or renamed after it was sent"));
    EXPECT_EQ(files.whyNotStillSent(folder.widePath("b.zip")), VXString());
    EXPECT_EQ(files.whyNotStillSent(folder.widePath("missing.zip")), VXString(L"it could not be opened to be sent"));
}

} // namespace
