#pragma once

#include "fs/Descriptor.h"

#include <optional>
#include <string>

#include <sys/stat.h>

/// A regular file that has no name in any folder yet and is reached through the descriptor that this object owns, so
/// that a run killed before it is named leaves nothing. It goes when its last descriptor closes, unless it has been
/// given a name by then, which it can be only on the file system where it was made. Not thread-safe.
class NamelessFile {
public:
    /// Makes one in `folder`, with the permissions `mode` less the creation mask. Nothing, with errno set, where the
    /// system can make no such file there, or could not give it a name later.
    static std::optional<NamelessFile> create(const std::string& folder, mode_t mode);

    NamelessFile(NamelessFile&&) = default;
    NamelessFile& operator=(NamelessFile&&) = default;

    int descriptor() const { return m_descriptor.get(); }
    /// A descriptor of its own for the same file, which keeps the file when this one is closed. Nothing, with errno
    /// set, when the system has none to spare.
    std::optional<NamelessFile> duplicate() const;
    /// A name by which the file can be opened, by this process alone, for as long as this object lives.
    std::string path() const { return pathOf(m_descriptor.get()); }
    /// The same for any open descriptor.
    static std::string pathOf(int descriptor);

    /// Gives the file the name `name`, which must be free. The errno of the failure, 0 when it has that name.
    int linkTo(const std::string& name) const;
    /// Gives it a new private name in `folder`, which comes back through `name`. The errno of the failure, 0 when it
    /// has that name.
    int linkPrivately(const std::string& folder, std::string& name) const;
    /// The same with a new name beside the file `path`, which tells whose it is (SiblingName).
    int linkBeside(const std::string& path, std::string& name) const;
    /// The descriptor, once the file has a name and so needs this object no more.
    Descriptor release() && { return std::move(m_descriptor); }
    /// Its size, permissions, owner and times, as the open file has them; raises the system's error when there are
    /// none to have.
    struct stat status() const;

private:
    explicit NamelessFile(int descriptor) : m_descriptor(descriptor) {}

    Descriptor m_descriptor;
};
