/*
 * Gathers the arguments of each extraction call into one request and passes it, with the item,
 * pattern or set, to the function that does the work. The request names `m_inner` as the reader,
 * so the run reads from the wrapped archive and not through this object.
 */
#include "engine/extract/ExtractArchiveFile.h"

#include "engine/extract/ExtractRequest.h"

VXUINT32 ExtractArchiveFile::extractFile(VXArchiveContext* context, VXArchiveItem* item, VXCSTR destination,
                                         VXArchiveFolder* folder, VXItemOptions* options, VXItemFilter* filter,
                                         VXUINT32 flags)
{
    return vxExtractItem({context, m_inner, destination, folder, options, filter, flags}, item);
}

VXUINT32 ExtractArchiveFile::extractFilePattern(VXArchiveContext* context, VXCSTR pattern, VXCSTR destination,
                                                VXArchiveFolder* folder, VXItemOptions* options, VXItemFilter* filter,
                                                VXUINT32 flags)
{
    return vxExtractPattern({context, m_inner, destination, folder, options, filter, flags}, pattern);
}

VXUINT32 ExtractArchiveFile::extractFileSet(VXArchiveContext* context, VXArchiveItemSet* set, VXCSTR destination,
                                            VXArchiveFolder* folder, VXItemOptions* options, VXItemFilter* filter,
                                            VXUINT32 flags, VXUINT32 type, VXUINT32 excludeMask, VXUINT32 depth)
{
    // Both lists are filled by position, and `type`, `excludeMask` and `depth` share one type:
    // swapping two of them would still compile.
    return vxExtractItemSet({context, m_inner, destination, folder, options, filter, flags},
                            {set, type, excludeMask, depth});
}
