#pragma once

#include "BREVIKC/RunState.h"

#include <Arcavel/VXArchiveContext.h>
#include <Arcavel/VXProgress.h>

/// The base of the progress listeners that only take note of something. It stops the engine when the run is aborted.
class SilentListener : public VXProgressListener2 {
public:
    VXUINT32 onProgressBegin(VXArchiveRootFolder*, VXArchiveItem*, VX_PROGRESS, VXCSTR, VXUINT64) final
    {
        return answer();
    }
    VXUINT32 onProgress(VXArchiveRootFolder*, VXArchiveItem*, VX_PROGRESS, VXCSTR, VXUINT64, VXUINT64) final
    {
        return answer();
    }
    VXUINT32 onProgressEnd(VXArchiveRootFolder*, VXArchiveItem*, VX_PROGRESS kind, VXCSTR, VXUINT32 result) final
    {
        if (result != VX_S_OK)
            onFailure(kind, result);
        return answer();
    }
    void setObject(VXArchiveRootFolder*, VXArchiveItem*, VX_PROGRESS, VXUINT32, VXObject*) override {}

protected:
    /// A step has ended with a result other than VX_S_OK.
    virtual void onFailure(VX_PROGRESS, VXUINT32) {}

private:
    static VXUINT32 answer() { return g_abort ? VX_E_ABORT : VX_S_OK; }
};

/// A new `Listener`, which hears a context for as long as this object lives.
template <class Listener>
class ScopedListener {
public:
    template <class... Arguments>
    explicit ScopedListener(VXArchiveContext* context, Arguments&... arguments)
        : m_context(context), m_listener(vxMake<Listener>(arguments...))
    {
        context->addProgressListener(m_listener);
    }
    ScopedListener(const ScopedListener&) = delete;
    ScopedListener& operator=(const ScopedListener&) = delete;
    ~ScopedListener() { m_context->removeProgressListener(m_listener); }

    Listener* operator->() const { return m_listener; }

private:
    VXArchiveContext* const m_context;
    const VXPtr<Listener> m_listener;
};
