#pragma once

#include "engine/ExtractArchive.h"
#include "model/BaseArchiveItem.h"

/// The base of the readers of formats that hold exactly one file. A format says what that is and decodes it.
class SingleFileReader : public ExtractArchive {
public:
    SingleFileReader() { m_flags |= VX_ARCHIVE_FLAG_FLAT; }

    VXBOOL loadDirectory(VXArchiveContext* context) override;
    VXStreamPtr extractStream(VXArchiveContext* context, VXArchiveItem* item, VXUINT32 flags) override;
    /// A sequential source is read to its end, so that whoever writes it is not cut off.
    VXUINT32 extractArchive(VXArchiveContext* context, VXExtractCB callback, void* user, VXUINT32 flags) override;

protected:
    /// Describes the file from `archive`, which stands at its start, and returns `VX_S_OK` or why there is none.
    /// A sequential archive is to be left where `openData` can go on.
    virtual VXUINT32 readItem(VXArchiveContext* context, VXStream* archive, VXPtr<BaseArchiveItem>& item) = 0;
    /// The decoder over `archive`, which stands at the item's stream offset.
    virtual VXStreamPtr openData(VXStream* archive) = 0;

private:
    VXUINT32 fileItem(VXArchiveContext* context, VXStream* archive);
    VXArchiveItem* onlyItem();
};
