#pragma once

#include <Arcavel/VXStream.h>

#include <optional>
#include <unordered_set>
#include <utility>
#include <vector>

/// What the bytes from one place of an input to its end offer as the end of an entry's data whose sizes follow them,
/// as `ZipDataSubStream` looks for it: learnt once, where data that begin at that place find no end, so that data which
/// begin further on, whose search would read the same bytes again and find none either, are known to end nowhere.
/// Without it each of many headers whose descriptor never comes is searched to the end of the input, which costs the
/// square of its size. Holds no stream. Not thread-safe.
class ZipDescriptorIndex {
public:
    /// Data that begin at `dataStart`, in `segment`, found no descriptor up to the end of the input. What the bytes
    /// from there on offer is learnt only once other data behind them are to be searched, so that an input of one such
    /// entry is not read twice.
    void noteNoEnd(VXUINT32 segment, VXUINT64 dataStart);

    /// False where data that begin at `dataStart`, in `segment`, are known to find no descriptor behind them; true
    /// where they may, or nothing is known of that place. `plainData` says that the data are their own bytes, whose
    /// CRC a descriptor must give, as `ZipDataSubStream` is told. `input` stands at those data, and is read from the
    /// place noted before where that has yet to be learnt; it stands at them again afterwards.
    bool mayEnd(VXStream& input, VXUINT32 segment, VXUINT64 dataStart, bool plainData);

private:
    /// Reads `input` from its position, where data found no descriptor, to its end, and learns every place there where
    /// a descriptor could end data. Learns nothing where the input crosses into another segment. Moves the input.
    void learn(VXStream& input);
    /// Whether what was learnt reaches data that begin at `dataStart`, in `segment`.
    bool covers(VXUINT32 segment, VXUINT64 dataStart) const;
    /// Learns the descriptors that may end in front of a record whose bytes `before` precede, or in front of the end
    /// of the input. `before` begins at `start`, and data begin no earlier than `from`.
    void learnEndsAt(VXBytes before, VXUINT64 start, VXUINT64 from, bool atEnd);

    /// Where data found no descriptor, not learnt yet; once an input crossed into another segment, nothing is.
    std::optional<std::pair<VXUINT32, VXUINT64>> m_noted;
    bool m_gaveUp = false;
    bool m_learnt = false;
    VXUINT32 m_segment = 0;
    VXUINT64 m_from = 0;
    /// Where data would begin that a descriptor with 64-bit sizes counts exactly, and, by their low 32 bits, with
    /// 32-bit sizes.
    std::unordered_set<VXUINT64> m_wideStarts;
    std::unordered_set<VXUINT32> m_narrowStarts;
    /// In order: where data would begin that a descriptor with its signature and a record behind counts, which ends
    /// plain data that begin a little off that place too.
    std::vector<VXINT64> m_signedStarts;
    /// Whether such a descriptor is there at all, and where the last one begins: it ends any data that are not plain
    /// and begin before it.
    bool m_anySigned = false;
    VXUINT64 m_lastSigned = 0;
};
