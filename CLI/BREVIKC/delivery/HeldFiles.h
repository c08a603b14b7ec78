#pragma once

#include "fs/FileStatus.h"

#include <Arcavel/VXStream.h>
#include <Arcavel/VXString.h>

#include <optional>
#include <span>
#include <vector>

/// The files of an archive as the deliveries of a run send them. Each is opened once, before the first delivery, and
/// every delivery reads what was opened then, whatever takes its name meanwhile: so each server and each message gets
/// the same bytes, and only a file that is still the one sent may be moved. Not thread-safe.
class HeldFiles {
public:
    /// Opens each of `files`; one that cannot be opened is held as missing.
    explicit HeldFiles(std::span<const VXString> files);

    std::span<const VXString> names() const { return m_names; }
    /// The file of the name `index` from its first byte, for one delivery more; null for one that is missing.
    VXStream* rewound(std::size_t index) const;
    /// Whether `name`, one of the names, still leads to the file that was opened under it, as it was then.
    bool isStillSent(const VXString& name) const;

private:
    struct Held {
        VXStreamPtr stream;
        std::optional<FileVersion> version;
    };

    std::vector<VXString> m_names;
    std::vector<Held> m_files;
};
