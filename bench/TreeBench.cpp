// Measures how the item tree grows: filing, walking, sorting by full path and freeing N entries in random order,
// in one folder and in folders of ten, for N and four times N. Linear work shows a ratio near 4; the growth of
// memory traffic alone shows in the peer, a std::set of the same paths filled in the same order.
//
//     tree_bench [N]
//
// N defaults to 125,000. Times are seconds of this thread's processor time, the best of five rounds.

#include "model/ArchiveRootFolder.h"
#include "model/BaseArchiveItem.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <numeric>
#include <random>
#include <set>
#include <string>
#include <vector>

#include <time.h>

namespace {

constexpr int kRounds = 5;
constexpr VXUINT32 kFirstNumber = 10'000'000;

struct Times {
    double add = 1e9;
    double walk = 1e9;
    double sort = 1e9;
    double free = 1e9;
    double peer = 1e9;
};

double now()
{
    timespec time{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &time);
    return static_cast<double>(time.tv_sec) + static_cast<double>(time.tv_nsec) * 1e-9;
}

Times measure(VXUINT32 count, bool manyFolders)
{
    std::vector<VXUINT32> numbers(count);
    std::iota(numbers.begin(), numbers.end(), kFirstNumber);
    std::shuffle(numbers.begin(), numbers.end(), std::mt19937(1));
    std::vector<VXString> paths;
    paths.reserve(count);
    for (const VXUINT32 number : numbers)
        paths.emplace_back((manyFolders ? std::to_wstring(number / 10) + L"/" : L"") + std::to_wstring(number));

    Times best;
    for (int round = 0; round < kRounds; ++round) {
        std::vector<VXPtr<BaseArchiveItem>> items(count);
        for (VXUINT32 i = 0; i < count; ++i) {
            items[i] = vxMake<BaseArchiveItem>();
            items[i]->setName(paths[i]);
        }
        VXPtr<ArchiveRootFolder> root = ArchiveRootFolder::create();

        double start = now();
        for (const auto& item : items)
            root->addItem(item, 0);
        best.add = std::min(best.add, now() - start);
        items.clear();

        VXUINT32 seen = 0;
        start = now();
        for (const VXPtr<VXIterator> walk = root->itemIterator(VX_ITEM_FLAG_NON_FOLDER, true, VX_ITEM_SORT_NONE, 0);
             walk->next();)
            ++seen;
        best.walk = std::min(best.walk, now() - start);

        start = now();
        for (const VXPtr<VXIterator> walk =
                 root->itemIterator(VX_ITEM_FLAG_NON_FOLDER, true, VX_ITEM_SORT_NAME | VX_ITEM_SORT_FULL_PATH, 0);
             walk->next();)
            ++seen;
        best.sort = std::min(best.sort, now() - start);
        if (seen != 2 * count) {
            std::fprintf(stderr, "walked %u of %u entries\n", seen, 2 * count);
            std::exit(1);
        }

        start = now();
        root.release();
        best.free = std::min(best.free, now() - start);

        start = now();
        std::set<VXString> peer;
        for (const VXString& path : paths)
            peer.insert(path);
        best.peer = std::min(best.peer, now() - start);
    }
    return best;
}

} // namespace

int main(int argc, char** argv)
{
    const VXUINT32 count = argc > 1 ? static_cast<VXUINT32>(std::strtoul(argv[1], nullptr, 10)) : 125'000;
    std::printf("%-12s %9s %8s %8s %8s %8s %8s\n", "layout", "entries", "add", "walk", "sort", "free", "peer");
    for (const bool manyFolders : {false, true}) {
        const char* layout = manyFolders ? "many folders" : "one folder";
        const Times small = measure(count, manyFolders);
        const Times large = measure(4 * count, manyFolders);
        for (const auto& [entries, times] : {std::pair{count, small}, {4 * count, large}})
            std::printf("%-12s %9u %8.3f %8.3f %8.3f %8.3f %8.3f\n", layout, entries, times.add, times.walk, times.sort,
                        times.free, times.peer);
        std::printf("%-12s %9s %8.2f %8.2f %8.2f %8.2f %8.2f\n", layout, "ratio", large.add / small.add,
                    large.walk / small.walk, large.sort / small.sort, large.free / small.free, large.peer / small.peer);
    }
}
