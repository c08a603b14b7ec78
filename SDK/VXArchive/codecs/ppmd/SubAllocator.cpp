/*
 * Manages the heap through offsets: text grows up from 0 to m_textEnd, blocks of states are carved
 * upwards at m_lowUnit, contexts downwards at m_highUnit, and m_unitsStart sinks into the gap
 * above the text when nothing else is left. Freed blocks go on the list of their size class, and
 * an allocation tries its list and the unused units before allocFallback merges, splits or takes
 * from the gap. Free blocks carry a stamp, which lets the merge and reclaimTextArea recognise free
 * neighbours by walking through memory. reset must run before the first allocation, since the
 * constructor leaves the offsets at 0.
 */
#include "codecs/ppmd/SubAllocator.h"

#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include <sys/mman.h>

namespace codecs::ppmd {

struct [[gnu::may_alias]] SubAllocator::FreeBlock {
    /// kFreeStamp, which neither a context nor a state can begin with.
    std::uint32_t stamp;
    Offset next;
    /// 0 once a merge has swallowed the block.
    std::uint32_t units;
};

namespace {

constexpr std::uint32_t kFreeStamp = 0xFFFFFFFF;
constexpr std::uint32_t kReclaimedStamp = 0;
constexpr std::uint32_t kFallbacksPerMerge = 8192;
constexpr std::uint32_t kMoveUpReach = 16384;

constexpr std::array<std::uint8_t, N_INDEXES> kClassUnits = {1,  2,  3,  4,  6,   8,   10,  12,  15,  18,  21,  24, 28,
                                                             32, 36, 40, 44, 48,  52,  56,  60,  64,  68,  72,  76, 80,
                                                             84, 88, 92, 96, 100, 104, 108, 112, 116, 120, 124, 128};

/// The smallest class that holds a number of units.
constexpr auto kClassOf = [] {
    std::array<std::uint8_t, kMaxUnits + 1> classes{};
    // classes[0] is 0, and each step moves up one class when the previous one is too small: 4
    // units have class 3, which holds 4, so 5 units get class 4, which holds 6.
    for (unsigned units = 1; units <= kMaxUnits; ++units)
        classes[units] = classes[units - 1] + (kClassUnits[classes[units - 1]] < units);
    return classes;
}();

constexpr std::uint32_t classBytes(unsigned sizeClass)
{
    return kClassUnits[sizeClass] * UNIT_SIZE;
}

/// The model reaches all over its heap for every symbol, so with small pages most of those steps also miss the address
/// cache of the processor. A heap of a large page or more is aligned to them and, where the system has them, asks for
/// them; it is only a hint, and small pages work the same, only slower.
std::uint8_t* allocateHeap(std::uint32_t size)
{
    constexpr std::size_t kLargePage = std::size_t{2} << 20;
    const bool large = size >= kLargePage;
    // aligned_alloc is given a multiple of the alignment, so 3 MiB becomes 4 MiB. The allocator
    // still works with the size asked for, which keeps the layout independent of the rounding.
    const std::size_t rounded = (size + kLargePage - 1) / kLargePage * kLargePage;
    void* const heap = large ? std::aligned_alloc(kLargePage, rounded) : std::malloc(size);
    if (!heap)
        throw std::bad_alloc();
#ifdef MADV_HUGEPAGE
    if (large)
        static_cast<void>(madvise(heap, rounded, MADV_HUGEPAGE));
#endif
    return static_cast<std::uint8_t*>(heap);
}

} // namespace

void SubAllocator::Release::operator()(std::uint8_t* heap) const
{
    std::free(heap);
}

SubAllocator::SubAllocator(std::uint32_t size) : m_heap(allocateHeap(size)), m_size(size)
{
    static_assert(sizeof(FreeBlock) == UNIT_SIZE);
}

void SubAllocator::reset()
{
    m_lists = {};
    m_glueCount = 0;
    m_textEnd = 0;
    // For a heap of 1048576 bytes the units take 10922 * 7 * 12 = 917448 bytes and start at
    // 131128. Their space is a whole number of units, so m_lowUnit and m_highUnit can meet
    // exactly, which allocContext relies on.
    m_highUnit = m_size;
    // Seven eighths of the heap are for units.
    m_unitsStart = m_lowUnit = m_size - m_size / 8 / UNIT_SIZE * 7 * UNIT_SIZE;
}

Offset SubAllocator::allocContext()
{
    if (m_highUnit != m_lowUnit)
        return m_highUnit -= UNIT_SIZE;
    return m_lists[0].first != kNone ? pop(0) : allocFallback(0);
}

Offset SubAllocator::allocUnits(unsigned units)
{
    const unsigned sizeClass = kClassOf[units];
    if (m_lists[sizeClass].first != kNone)
        return pop(sizeClass);
    if (m_highUnit - m_lowUnit < classBytes(sizeClass))
        return allocFallback(sizeClass);
    const Offset block = m_lowUnit;
    m_lowUnit += classBytes(sizeClass);
    return block;
}

Offset SubAllocator::expandUnits(Offset block, unsigned units)
{
    // A block has the size of its class, so growing from 5 to 6 units needs no move, while 7 need
    // the class of 8.
    if (kClassOf[units] == kClassOf[units + 1])
        return block;
    const Offset larger = allocUnits(units + 1);
    if (larger != kNone) {
        // Copying comes first, because freeing writes a FreeBlock over the first unit of the old
        // block.
        copyUnits(larger, block, units);
        freeUnits(block, units);
    }
    return larger;
}

Offset SubAllocator::shrinkUnits(Offset block, unsigned oldUnits, unsigned newUnits)
{
    const unsigned oldClass = kClassOf[oldUnits];
    const unsigned newClass = kClassOf[newUnits];
    if (oldClass == newClass)
        return block;
    // Without a free block of the new class the tail is cut off in place, so shrinking needs no
    // fresh memory and cannot fail. From 8 units to 3, the other 5 are freed as 4 and 1.
    if (m_lists[newClass].first == kNone) {
        splitBlock(block, oldClass, newClass);
        return block;
    }
    const Offset smaller = pop(newClass);
    copyUnits(smaller, block, newUnits);
    freeUnits(block, oldUnits);
    return smaller;
}

void SubAllocator::freeUnits(Offset block, unsigned units)
{
    push(kClassOf[units], block, kClassUnits[kClassOf[units]]);
}

void SubAllocator::specialFreeUnit(Offset unit)
{
    if (unit != m_unitsStart) {
        freeUnits(unit, 1);
        return;
    }
    at<FreeBlock>(unit)->stamp = kFreeStamp;
    m_unitsStart += UNIT_SIZE;
}

Offset SubAllocator::moveUnitsUp(Offset block, unsigned units)
{
    const unsigned sizeClass = kClassOf[units];
    // An empty list has kNone as its first offset, which is below any block, so the second test
    // covers it too and pop has something to take.
    if (block > m_unitsStart + kMoveUpReach || m_lists[sizeClass].first < block)
        return block;
    const Offset higher = pop(sizeClass);
    copyUnits(higher, block, units);
    if (block == m_unitsStart)
        m_unitsStart += classBytes(sizeClass);
    else
        freeUnits(block, units);
    return higher;
}

void SubAllocator::reclaimTextArea()
{
    fenceUnusedUnits();
    std::array<std::uint32_t, N_INDEXES> reclaimed{};
    // Walks the free blocks that lie directly above the gap. A singly linked list cannot drop a
    // block by address, so they are only stamped and counted here, and the loop below unlinks
    // them.
    for (FreeBlock* block; (block = at<FreeBlock>(m_unitsStart))->stamp == kFreeStamp;) {
        block->stamp = kReclaimedStamp;
        ++reclaimed[kClassOf[block->units]];
        m_unitsStart += block->units * UNIT_SIZE;
    }

    for (unsigned sizeClass = 0; sizeClass < N_INDEXES; ++sizeClass) {
        FreeList& list = m_lists[sizeClass];
        list.count -= reclaimed[sizeClass];
        FreeBlock* previous = nullptr;
        for (Offset offset = list.first; reclaimed[sizeClass] > 0;) {
            FreeBlock* block = at<FreeBlock>(offset);
            offset = block->next;
            if (block->stamp != kReclaimedStamp) {
                previous = block;
                continue;
            }
            (previous ? previous->next : list.first) = offset;
            --reclaimed[sizeClass];
        }
    }
}

std::uint32_t SubAllocator::usedMemory() const
{
    std::uint32_t used = m_size - (m_highUnit - m_lowUnit) - (m_unitsStart - m_textEnd);
    for (unsigned sizeClass = 0; sizeClass < N_INDEXES; ++sizeClass)
        used -= m_lists[sizeClass].count * classBytes(sizeClass);
    return used;
}

void SubAllocator::push(unsigned sizeClass, Offset block, unsigned units)
{
    FreeList& list = m_lists[sizeClass];
    *at<FreeBlock>(block) = {kFreeStamp, list.first, units};
    list.first = block;
    ++list.count;
}

Offset SubAllocator::pop(unsigned sizeClass)
{
    FreeList& list = m_lists[sizeClass];
    const Offset block = list.first;
    list.first = at<FreeBlock>(block)->next;
    --list.count;
    return block;
}

/// Frees any number of adjacent units, as the largest blocks that fit, one after the other.
void SubAllocator::pushRun(Offset start, unsigned units)
{
    while (units > 0) {
        // kClassOf rounds up, so a class that is too large is lowered by one: 5 units go out as 4
        // and 1, and 200 as 128 and 72.
        unsigned sizeClass = kClassOf[units < kMaxUnits ? units : kMaxUnits];
        if (kClassUnits[sizeClass] > units)
            --sizeClass;
        push(sizeClass, start, kClassUnits[sizeClass]);
        start += classBytes(sizeClass);
        units -= kClassUnits[sizeClass];
    }
}

void SubAllocator::splitBlock(Offset block, unsigned oldClass, unsigned newClass)
{
    pushRun(block + classBytes(newClass), kClassUnits[oldClass] - kClassUnits[newClass]);
}

void SubAllocator::copyUnits(Offset target, Offset source, unsigned units)
{
    std::memcpy(&m_heap[target], &m_heap[source], units * UNIT_SIZE);
}

Offset SubAllocator::allocFallback(unsigned sizeClass)
{
    if (m_glueCount == 0) {
        mergeFreeBlocks();
        if (m_lists[sizeClass].first != kNone)
            return pop(sizeClass);
    }
    for (unsigned larger = sizeClass + 1; larger < N_INDEXES; ++larger) {
        if (m_lists[larger].first != kNone) {
            const Offset block = pop(larger);
            splitBlock(block, larger, sizeClass);
            return block;
        }
    }
    // Only requests that no list could serve are counted. If the counter was 0, the merge above
    // has just set it to 8192, so this cannot wrap.
    --m_glueCount;
    if (m_unitsStart <= m_textEnd + classBytes(sizeClass))
        return kNone;
    return m_unitsStart -= classBytes(sizeClass);
}

void SubAllocator::mergeFreeBlocks()
{
    fenceUnusedUnits();
    std::vector<Offset> drained;
    for (unsigned sizeClass = 0; sizeClass < N_INDEXES; ++sizeClass) {
        while (m_lists[sizeClass].first != kNone) {
            FreeBlock* block = at<FreeBlock>(pop(sizeClass));
            if (block->units == 0)
                continue;
            // The topmost unit is the root context, so this walk cannot leave the heap.
            for (FreeBlock* follower; (follower = block + block->units)->stamp == kFreeStamp; follower->units = 0)
                block->units += follower->units;
            drained.push_back(offsetOf(block));
        }
    }
    // A drained block may have been swallowed later by one that lies below it; its units are then
    // 0 and pushRun does nothing.
    for (const Offset block : drained)
        pushRun(block, at<FreeBlock>(block)->units);
    m_glueCount = kFallbacksPerMerge;
}

/// Keeps a stamp left by an earlier model from leading a walk over free blocks into the unused units.
void SubAllocator::fenceUnusedUnits()
{
    // When the two meet, the unit at m_lowUnit has already been handed out and must not be
    // overwritten.
    if (m_lowUnit != m_highUnit)
        at<FreeBlock>(m_lowUnit)->stamp = kReclaimedStamp;
}

} // namespace codecs::ppmd
