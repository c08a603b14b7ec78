#pragma once

#include <memory>

#include <dirent.h>

struct FolderCloser {
    void operator()(DIR* folder) const { closedir(folder); }
};

using FolderHandle = std::unique_ptr<DIR, FolderCloser>;
