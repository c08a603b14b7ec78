#include "BREVIKC/delivery/HeldFiles.h"

#include "fs/FileStream.h"

#include <Arcavel/VXFileStream.h>

#include <algorithm>

HeldFiles::HeldFiles(std::span<const VXString> files) : m_names(files.begin(), files.end())
{
    for (const VXString& name : m_names) {
        VXUINT32 status = VX_S_OK;
        Held held{vxCreateFileStream(name, VX_OPEN_FOR_READ, VX_SHARE_READ, VX_OPEN_EXISTING, &status), {}};
        if (auto* file = vx_qi<FileStream>(held.stream))
            held.version = versionOf(file->status());
        m_files.push_back(std::move(held));
    }
}

VXStream* HeldFiles::rewound(std::size_t index) const
{
    VXStream* const file = m_files.at(index).stream;
    if (file)
        file->seek(0, VX_SEEK_DIR_BEGIN);
    return file;
}

bool HeldFiles::isStillSent(const VXString& name) const
{
    const auto found = std::ranges::find(m_names, name);
    if (found == m_names.end())
        return false;
    const std::optional<FileVersion>& sent = m_files[found - m_names.begin()].version;
    return sent && versionOfFile(name) == sent;
}
