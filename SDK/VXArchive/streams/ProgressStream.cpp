#include "streams/ProgressStream.h"

#include <Arcavel/VXArchiveContext.h>

namespace {

constexpr VXUINT64 kReportStep = 256 * 1024;

} // namespace

ProgressStreamPtr ProgressStream::create(VXArchiveContext* context, VXArchiveRootFolder* archive)
{
    return vxMake<ProgressStream>(context, archive);
}

ProgressStream::~ProgressStream()
{
    finish(VX_S_OK, false);
}

void ProgressStream::reset(VXStream* stream, VXArchiveItem* item, VX_PROGRESS kind, VXUINT64 total, VXCSTR name)
{
    bind(stream, item);
    m_kind = kind;
    m_name = name;
    m_total = total;
    m_position = m_lastReported = 0;
}

VXUINT32 ProgressStream::notifyBegin()
{
    return m_context->notifyProgressBegin(m_archive.get(), m_item.get(), m_kind, m_name, m_total);
}

void ProgressStream::beginItem()
{
    VX_RAISE_IF(notifyBegin() == VX_E_ABORT, VX_E_ABORT, "ret == VX_E_ABORT");
}

void ProgressStream::watch(VXBytes, VXUINT32 transferred)
{
    m_position += transferred;
    if (m_position - m_lastReported < kReportStep)
        return;
    m_lastReported = m_position;
    const VXUINT32 answer =
        m_context->notifyProgress(m_archive.get(), m_item.get(), m_kind, m_name, m_position, m_total);
    VX_RAISE_IF(answer == VX_E_ABORT, VX_E_ABORT, "ret == VX_E_ABORT");
}

void ProgressStream::endItem(VXUINT32 status, bool begun)
{
    const VXUINT32 beginAnswer = begun ? VX_S_OK : notifyBegin();
    const VXUINT32 endAnswer = m_context->notifyProgressEnd(m_archive.get(), m_item.get(), m_kind, m_name, status);
    if (beginAnswer == VX_E_ABORT || endAnswer == VX_E_ABORT)
        vxRaise(VX_E_ABORT);
}
