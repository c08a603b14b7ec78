#pragma once

#include <Arcavel/VXArchiveContext.h>

#include <source_location>

/// Raises `VX_E_ABORT` when that is what a listener or callback answered; returns any other answer.
inline VXUINT32 vxCheckAbort(VXUINT32 answer, std::source_location where = std::source_location::current())
{
    if (answer == VX_E_ABORT)
        vxRaise(VX_E_ABORT, "ret == VX_E_ABORT", where);
    return answer;
}

/// Sends the notifications of one archive, and returns the listeners' answer: `VX_S_OK` when there is no context.
/// It holds neither the context nor the archive.
class ArchiveProgress {
public:
    ArchiveProgress(VXArchiveContext* context, VXArchiveRootFolder* archive) : m_context(context), m_archive(archive) {}

    VXUINT32 begin(VXArchiveItem* item, VX_PROGRESS kind, VXCSTR text, VXUINT64 total) const
    {
        return m_context ? m_context->notifyProgressBegin(m_archive, item, kind, text, total) : VX_S_OK;
    }

    VXUINT32 step(VXArchiveItem* item, VX_PROGRESS kind, VXCSTR text, VXUINT64 done, VXUINT64 total) const
    {
        return m_context ? m_context->notifyProgress(m_archive, item, kind, text, done, total) : VX_S_OK;
    }

    VXUINT32 end(VXArchiveItem* item, VX_PROGRESS kind, VXCSTR text, VXUINT32 status) const
    {
        return m_context ? m_context->notifyProgressEnd(m_archive, item, kind, text, status) : VX_S_OK;
    }

    /// A begin and its end at once.
    VXUINT32 result(VXArchiveItem* item, VX_PROGRESS kind, VXCSTR text, VXUINT32 status) const
    {
        return m_context ? m_context->notifyProgressResult(m_archive, item, kind, text, status) : VX_S_OK;
    }

private:
    VXArchiveContext* m_context;
    VXArchiveRootFolder* m_archive;
};

/// Tells that bytes which begin nothing that the format knows follow the end of the data named `name`, an item or the
/// archive: what came before them has been read. Listeners take it for a damaged header there.
inline void vxReportTrailingData(const ArchiveProgress& progress, VXArchiveItem* item, const VXString& name)
{
    vxCheckAbort(progress.result(item, VX_PROGRESS_INVALID_ITEM_NAME, name.c_str(), VX_E_ZIP_CENTRAL_HEADER));
}
