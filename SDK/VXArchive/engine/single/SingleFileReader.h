#pragma once

#include "engine/ExtractArchive.h"
#include "model/BaseArchiveItem.h"

#include <initializer_list>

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
    /// Copies `source` into `output` and returns `VX_S_OK`, or the status of a failure in `kept`: one that a decoder
    /// raises once all data before it are out, which then stay where they are, for the caller to tell the listeners
    /// of. Without a context nobody would hear of it, so it is raised as any other failure is. `read` counts what
    /// came from `source`, `written` what reached `output`.
    static VXUINT32 copyKeeping(VXArchiveContext* context, VXStream* source, VXStream* output,
                                std::initializer_list<VXUINT32> kept, VXUINT64& read, VXUINT64& written);

private:
    VXUINT32 fileItem(VXArchiveContext* context, VXStream* archive);
    VXArchiveItem* onlyItem();
};
