#pragma once

#include <functional>
#include <optional>
#include <string>

/// Runs `work` in a child process in which `folder` is a tmpfs of `size` of its own, a file system apart from the rest
/// of the machine, mounted in a mount namespace of the child's own (and a user namespace of its own where the test is
/// not root), so that it goes with the child and nobody else ever sees it. What `work` returned, "raised N" where it
/// raised the status N, or nothing where no such file system can be made here.
std::optional<std::string> inFileSystemOfItsOwn(const std::string& folder, const char* size,
                                                const std::function<std::string()>& work);
