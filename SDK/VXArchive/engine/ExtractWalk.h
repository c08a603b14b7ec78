#pragma once

#include <Arcavel/VXExtractArchive.h>

#include <functional>

/// The reader's side of `extractArchive`: takes one item after another through the three phases of the callback.
class ExtractWalk {
public:
    ExtractWalk(VXArchiveContext* context, VXExtractCB callback, void* user);

    /// If the callback wants `item`, runs `open` (when given) before it asks for a target, and `copy` once it has
    /// agreed; the target may be null. What they raise becomes the item's result; only an abort is raised again.
    /// False when the callback ends the walk.
    bool offer(VXArchiveItem* item, const std::function<void(VXStream* target)>& copy,
               const std::function<void()>& open = {});

    VXUINT32 extractedCount() const { return m_extracted; }

private:
    VXArchiveContext* m_context;
    VXExtractCB m_callback;
    void* m_user;
    VXUINT32 m_extracted = 0;
};
