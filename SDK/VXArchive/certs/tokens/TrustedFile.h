#pragma once

#include <optional>
#include <string>

/// Whether the file at `path` is one that only root and the running user can change: it is named by an absolute path,
/// is a regular file that they own and that neither its group nor others may write, and so is every folder on the way
/// to it, both as the path is written and where its symbolic links lead; they own each of those links too. A folder
/// that others may write counts only with its sticky bit set.
struct TrustedFile {
    /// The path with its links resolved, to be opened in place of `path`; empty when it is refused or absent.
    std::string resolved;
    /// Why it is refused; empty when it is trusted or does not exist.
    std::string refusal;
};

TrustedFile vxCheckTrustedFile(const std::string& path);
