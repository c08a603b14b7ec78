#pragma once

#include <Arcavel/VXStream.h>

#include <optional>
#include <vector>

/// The local headers of a stream's current segment, followed once from one of them on by the sizes that they or the
/// descriptors behind their data give, for as long as they look like a writer's; then asked about any number of
/// positions, as weighing many end records asks. Holds the stream only while it is made.
class ZipEntryWalk {
public:
    /// Follows the headers from the one at `first` on, as long as they begin before `limit`.
    ZipEntryWalk(VXStream* stream, VXUINT64 first, VXUINT64 limit);

    /// The data of an entry that begin with a local header, from `start` up to `end`.
    struct Span {
        VXUINT64 start;
        VXUINT64 end;
    };

    /// Whether the byte at `position`, before the limit, lies in the data of an entry that hold an archive of their
    /// own, as the records of a .jar stored in a .war do.
    bool liesInEntryData(VXUINT64 position) const { return archiveHolding(position).has_value(); }
    /// Those data, where it does.
    std::optional<Span> archiveHolding(VXUINT64 position) const;

    /// Where the data that begin at `dataStart` end, as the first descriptor behind them that counts them says.
    static std::optional<VXUINT64> descriptorAfter(VXStream* stream, VXUINT64 dataStart, bool zip64);

private:
    /// In the order of the file; they do not overlap.
    std::vector<Span> m_archives;
};
