#pragma once

#include "fs/FileStatus.h"

#include <Arcavel/VXStream.h>
#include <Arcavel/VXString.h>

#include <optional>
#include <ranges>
#include <span>
#include <vector>

/// The files of the archives that a run delivers, as the deliveries send them. Each is opened before its first
/// delivery, and every delivery reads what was opened then, whatever takes its name meanwhile, and no more bytes than
/// it had then: so each server and each message gets the same bytes, one whose file changed meanwhile is known to have
/// failed, and only a file that is still the one sent may be moved.
///
/// The files of one archive are held together, and those of one archive at a time: a run may make more archives than
/// it may open files. What was learnt of a file when it was opened outlives its holding. Not thread-safe.
class HeldFiles {
public:
    /// The files of one archive, held at once.
    explicit HeldFiles(std::span<const VXString> files);
    /// The files of several archives, each of which `hold` opens in its turn.
    explicit HeldFiles(std::span<const std::vector<VXString>> archives);

    /// The files of all the archives, in order.
    std::span<const VXString> names() const { return m_names; }
    std::size_t archiveCount() const { return m_archiveEnds.size(); }
    /// The positions among the names of the files of `archive`.
    std::ranges::iota_view<std::size_t, std::size_t> filesOf(std::size_t archive) const;

    /// Opens each file of `archive` (one that cannot be opened is held as missing), and closes those held before;
    /// nothing when they are held already.
    void hold(std::size_t archive);
    /// Closes the files held.
    void release();

    /// The file at `index`, held, from its first byte, for one delivery more; null for one that could not be opened.
    /// A delivery reads at most `size(index)` bytes of it.
    VXStream* rewound(std::size_t index) const;
    /// What the file at `index` had when it was opened; 0 for one that could not be opened.
    VXUINT64 size(std::size_t index) const;
    /// Why the file at `index` cannot be sent as it was opened, in words: it could not be opened, or it has changed
    /// since, or a delivery that read `read` bytes of it did not find as many as it had. Empty when none of these.
    VXString whyNotAsOpened(std::size_t index, std::optional<VXUINT64> read = std::nullopt) const;
    /// Why `name`, one of the names, no longer leads to the file that was sent under it, as it was then, in words: it
    /// changed, or it was removed, or renamed, or another file took the name. Empty while it still does.
    VXString whyNotStillSent(const VXString& name) const;
    bool isStillSent(const VXString& name) const { return whyNotStillSent(name).isEmpty(); }

private:
    struct Held {
        VXStreamPtr stream;
        std::optional<FileVersion> version;
        /// Why it could not be opened, when it could not.
        VXString failure;
    };

    void open(std::size_t index);
    /// What the held file is now, read through its handle; none once it is closed.
    std::optional<struct stat> statusOf(std::size_t index) const;

    std::vector<VXString> m_names;
    std::vector<Held> m_files;
    std::vector<std::size_t> m_archiveEnds;
    std::optional<std::size_t> m_held;
};
