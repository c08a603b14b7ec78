/*
 * Wraps a reader and shares its state: the calls that take a destination path are turned into
 * extraction requests on `m_inner`, while those for streams, callbacks and locks go to it with
 * arguments and results unchanged. The class adds no fields of its own, so whatever a call changes
 * is changed in the inner reader.
 */
#pragma once

#include "engine/ForwardingArchive.h"

/// Adds extraction to the file system to any reader.
class ExtractArchiveFile final : public ForwardingArchive<VXExtractArchiveFile, VXExtractArchive> {
public:
    using ForwardingArchive::ForwardingArchive;

    VXUINT32 extractFile(VXArchiveContext* context, VXArchiveItem* item, VXCSTR destination, VXArchiveFolder* folder,
                         VXItemOptions* options, VXItemFilter* filter, VXUINT32 flags) override;
    VXUINT32 extractFilePattern(VXArchiveContext* context, VXCSTR pattern, VXCSTR destination, VXArchiveFolder* folder,
                                VXItemOptions* options, VXItemFilter* filter, VXUINT32 flags) override;
    VXUINT32 extractFileSet(VXArchiveContext* context, VXArchiveItemSet* set, VXCSTR destination,
                            VXArchiveFolder* folder, VXItemOptions* options, VXItemFilter* filter, VXUINT32 flags,
                            VXUINT32 type, VXUINT32 excludeMask, VXUINT32 depth) override;

    VXStreamPtr extractStream(VXArchiveContext* context, VXArchiveItem* item, VXUINT32 flags) override
    {
        return m_inner->extractStream(context, item, flags);
    }
    VXUINT64 extractToStream(VXArchiveContext* context, VXArchiveItem* item, VXStream* target, VXUINT32 flags) override
    {
        return m_inner->extractToStream(context, item, target, flags);
    }
    VXUINT64 extractVerify(VXArchiveContext* context, VXArchiveItem* item, VXStream* source, VXStream* target) override
    {
        return m_inner->extractVerify(context, item, source, target);
    }
    // What is extracted goes to `callback` and not to a path, so no request is built here and no
    // destination is involved.
    VXUINT32 extractArchive(VXArchiveContext* context, VXExtractCB callback, void* user, VXUINT32 flags) override
    {
        return m_inner->extractArchive(context, callback, user, flags);
    }
    VXStreamPtr getSfxStream() override { return m_inner->getSfxStream(); }
    // No count is kept here: a lock taken through this object is held by the inner reader, and
    // `queryLockCount` gives that reader's answer, whichever of the two was asked to lock.
    VXBOOL lock(VXArchiveContext* context, VX_EXTRACT_LT kind) override { return m_inner->lock(context, kind); }
    VXBOOL unlock(VXArchiveContext* context, VX_EXTRACT_LT kind) override { return m_inner->unlock(context, kind); }
    VXUINT32 queryLockCount(VX_EXTRACT_LT kind) override { return m_inner->queryLockCount(kind); }
};
