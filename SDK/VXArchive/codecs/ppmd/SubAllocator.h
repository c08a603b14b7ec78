#pragma once

#include <array>
#include <cstdint>
#include <memory>

namespace codecs::ppmd {

/// A link inside the heap: the distance from its start. Nothing is ever linked at 0.
using Offset = std::uint32_t;
inline constexpr Offset kNone = 0;

/// One context, or two states.
inline constexpr unsigned UNIT_SIZE = 12;
inline constexpr unsigned N_INDEXES = 38;
inline constexpr unsigned kMaxUnits = 128;

/// The heap of one PPMd model. From low to high it holds the text coded so far, a gap, blocks of states, units never
/// used, and contexts; freed blocks wait on one list for each size class.
///
/// The model restores itself when an allocation fails, so every order and threshold here is part of the format.
/// Allocations answer kNone when the heap is exhausted.
class SubAllocator {
public:
    /// `size` is a multiple of 4. Throws std::bad_alloc.
    explicit SubAllocator(std::uint32_t size);

    /// Forgets every block and the text.
    void reset();

    Offset allocContext();
    Offset allocUnits(unsigned units);
    /// Makes room for one unit more, moving the block if need be. On failure the old block stays.
    Offset expandUnits(Offset block, unsigned units);
    /// May move the block; never fails.
    Offset shrinkUnits(Offset block, unsigned oldUnits, unsigned newUnits);
    void freeUnits(Offset block, unsigned units);
    /// Frees one unit, into the text gap if it borders on it.
    void specialFreeUnit(Offset unit);
    /// Moves a block away from the text gap when a free one lies above it.
    Offset moveUnitsUp(Offset block, unsigned units);
    /// Adds the free blocks that border on the text gap to it.
    void reclaimTextArea();

    void mergeSoon() { m_glueCount = 0; }
    /// What a frozen model does in place of a restoration.
    void postponeMerge() { m_glueCount += m_lists[1].count % 2 == 0; }

    std::uint32_t size() const { return m_size; }
    std::uint32_t usedMemory() const;

    /// Returns false when the text has run into the units.
    bool appendText(std::uint8_t symbol)
    {
        m_heap[m_textEnd++] = symbol;
        return m_textEnd < m_unitsStart;
    }
    Offset textEnd() const { return m_textEnd; }
    void setTextEnd(Offset end) { m_textEnd = end; }
    /// Whether a successor is a context, and not a position in the text or kNone.
    bool isUnit(Offset offset) const { return offset >= m_unitsStart; }

    template <class Record>
    Record* at(Offset offset) const
    {
        return reinterpret_cast<Record*>(m_heap.get() + offset);
    }
    Offset offsetOf(const void* record) const
    {
        return static_cast<Offset>(static_cast<const std::uint8_t*>(record) - m_heap.get());
    }

private:
    struct FreeBlock;
    struct FreeList {
        std::uint32_t count = 0;
        Offset first = kNone;
    };

    void push(unsigned sizeClass, Offset block, unsigned units);
    Offset pop(unsigned sizeClass);
    void pushRun(Offset start, unsigned units);
    void splitBlock(Offset block, unsigned oldClass, unsigned newClass);
    void copyUnits(Offset target, Offset source, unsigned units);
    Offset allocFallback(unsigned sizeClass);
    void mergeFreeBlocks();
    void fenceUnusedUnits();

    struct Release {
        void operator()(std::uint8_t* heap) const;
    };

    std::unique_ptr<std::uint8_t[], Release> m_heap;
    std::uint32_t m_size;
    std::array<FreeList, N_INDEXES> m_lists;
    /// Fruitless fallbacks left before the free blocks are merged again.
    std::uint32_t m_glueCount = 0;
    Offset m_textEnd = 0;
    Offset m_unitsStart = 0;
    Offset m_lowUnit = 0;
    Offset m_highUnit = 0;
};

} // namespace codecs::ppmd
