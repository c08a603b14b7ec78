/*
 * Keeps progress notifications in the order of their arrival and passes them on to a function that
 * a test may replace, whose result goes back to the context as the listener's answer. A test calls
 * makeContext, sets answer if it wants to object, runs the work, and then looks at events or picks
 * numbers out with values.
 */
#pragma once

#include <Arcavel/VXArchiveContext.h>
#include <Arcavel/VXSession.h>

#include <functional>
#include <vector>

/// Records the notifications of a context of its own, and lets a test answer them.
class ProgressLog final : public VXProgressListener {
public:
    enum Phase {
        begin,
        progress,
        end
    };

    struct Event {
        Phase phase;
        VX_PROGRESS kind;
        std::wstring text;
        VXUINT64 value; ///< the total, the amount done or the result
    };

    /// The context holds the log.
    VXPtr<VXArchiveContext> makeContext()
    {
        const VXPtr<VXArchiveContext> context = vxCreateArchiveContext(m_session);
        context->addProgressListener(this);
        return context;
    }

    std::vector<VXUINT64> values(Phase phase, VX_PROGRESS kind) const
    {
        std::vector<VXUINT64> found;
        for (const Event& event : events) {
            if (event.phase == phase && event.kind == kind)
                found.push_back(event.value);
        }
        return found;
    }

    VXUINT32 onProgressBegin(VXArchiveRootFolder*, VXArchiveItem*, VX_PROGRESS kind, VXCSTR text,
                             VXUINT64 total) override
    {
        // Stored first, so that answer already finds the event in the log. The reference it gets
        // is good until another event is added.
        return answer(events.emplace_back(Event{begin, kind, text, total}));
    }
    VXUINT32 onProgress(VXArchiveRootFolder*, VXArchiveItem*, VX_PROGRESS kind, VXCSTR text, VXUINT64 done,
                        VXUINT64) override
    {
        // The total is dropped here; the begin event records it.
        return answer(events.emplace_back(Event{progress, kind, text, done}));
    }
    VXUINT32 onProgressEnd(VXArchiveRootFolder*, VXArchiveItem*, VX_PROGRESS kind, VXCSTR text,
                           VXUINT32 result) override
    {
        return answer(events.emplace_back(Event{end, kind, text, result}));
    }

    std::vector<Event> events;
    std::function<VXUINT32(const Event&)> answer = [](const Event&) { return VX_S_OK; };

private:
    VXPtr<VXSession> m_session = vxCreateSession();
};
