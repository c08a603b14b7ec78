/*
 * Packs the PPMd model's order, size in MiB and restoration method into 16 bits, and checks them
 * when unpacking.
 */
#pragma once

#include "codecs/ppmd/Ppmd.h"

#include <optional>

/// The little-endian word that begins ZIP's PPMd data.
struct PpmdHeader {
    static constexpr unsigned kMaxMegabytes = 256;

    unsigned order;
    unsigned megabytes;
    codecs::ppmd::Restoration restoration;

    /// Nothing for parameters that the method does not have.
    static std::optional<PpmdHeader> fromWord(unsigned word)
    {
        // The word 0x00F7 gives order 7 + 1 = 8 from the low four bits, 15 + 1 = 16 MiB from the
        // next eight, and restoration 0 from the top four.
        const PpmdHeader header{word % codecs::ppmd::kMaxOrder + 1, (word >> kSizeShift) % kMaxMegabytes + 1,
                                static_cast<codecs::ppmd::Restoration>(word >> kRestorationShift)};
        // Low bits of 0 mean order 1, which is below the minimum.
        if (header.order < codecs::ppmd::kMinOrder || header.restoration > codecs::ppmd::Restoration::Freeze)
            return std::nullopt;
        return header;
    }

    unsigned toWord() const
    {
        return (order - 1) | (megabytes - 1) << kSizeShift | static_cast<unsigned>(restoration) << kRestorationShift;
    }

    codecs::ppmd::Parameters parameters() const { return {order, megabytes << 20, restoration}; }

private:
    static constexpr unsigned kSizeShift = 4;
    static constexpr unsigned kRestorationShift = 12;
};
