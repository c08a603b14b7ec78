/*
 * Takes one item through the callback: SELECT decides whether it is wanted, OPEN lets the callback
 * set the shared `target`, and DONE reports the result. A failure raised before DONE is held in
 * `result`, so the callback still hears DONE after it.
 */
#include "engine/ExtractWalk.h"

#include "engine/ArchiveProgress.h"

ExtractWalk::ExtractWalk(VXArchiveContext* context, VXExtractCB callback, void* user)
    : m_context(context), m_callback(callback), m_user(user)
{
    VX_RAISE_IF(!callback, VX_E_INVALID_PARAMETER);
}

bool ExtractWalk::offer(VXArchiveItem* item, const std::function<void(VXStream*)>& copy,
                        const std::function<void()>& open)
{
    VXStreamPtr target;
    const auto call = [&](VX_EXTRACT_PHASE phase, VXUINT32 result) {
        return vxCheckAbort(m_callback(m_context, item, phase, target, result, m_user));
    };

    // Any answer but `VX_S_OK` skips the item without a DONE; only `VX_E_CANCEL` ends the walk
    // too.
    if (const VXUINT32 answer = call(VX_EXTRACT_PHASE_SELECT, VX_S_OK); answer != VX_S_OK)
        return answer != VX_E_CANCEL;

    VXUINT32 result = VX_S_OK;
    try {
        if (open)
            open();
        result = call(VX_EXTRACT_PHASE_OPEN, VX_S_OK);
        if (result == VX_S_OK) {
            copy(target);
            ++m_extracted;
        }
    } catch (const VXException& failure) {
        result = failure.getStatus();
    }
    const VXUINT32 answer = call(VX_EXTRACT_PHASE_DONE, result);
    vxCheckAbort(result);
    return answer != VX_E_CANCEL;
}
