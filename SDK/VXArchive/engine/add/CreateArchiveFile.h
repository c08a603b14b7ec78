#pragma once

#include "engine/CreateArchive.h"
#include "engine/ForwardingArchive.h"

class DiskFiles;
struct DiskFile;

/// Adds files of the file system to any writer. A file that cannot be opened only yields no item.
class CreateArchiveFile final : public ForwardingWriter<VXCreateArchiveFile> {
public:
    explicit CreateArchiveFile(VXCreateArchive* writer)
        : ForwardingWriter(writer), m_itemWriter(vx_qi<CreateArchive>(writer))
    {}

    VXArchiveItem* addFile(VXArchiveContext* context, VXCSTR fileName, VXArchiveFolder* folder, VXCSTR itemName,
                           VXItemOptions* options, VXItemFilter* filter, VXUINT32 flags) override;
    VXUINT32 addFilePattern(VXArchiveContext* context, VXCSTR pattern, VXArchiveFolder* folder, VXItemOptions* options,
                            VXItemFilter* filter, VXUINT32 flags) override;
    VXExtractArchiveFilePtr saveFile(VXArchiveContext* context, VXUINT32 flags) override;

private:
    struct Call;

    VXArchiveItem* newItem(Call& call, DiskFile& file, VXArchiveFolder* folder);
    VXArchiveItem* newTree(Call& call, DiskFile& file, VXArchiveFolder* folder);

    const CreateArchivePtr m_itemWriter; ///< Of a nested pair, the inner one.
};
