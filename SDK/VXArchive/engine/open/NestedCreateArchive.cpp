/*
 * Finishes or discards a pair of nested writers, inner before outer, because the inner one still
 * writes into the open item of the outer one.
 */
#include "engine/open/NestedCreateArchive.h"

#include <Arcavel/VXArchiveFactory.h>

VXUINT32 NestedCreateArchive::abort(VXArchiveContext* context)
{
    m_inner->abort(context);
    return m_outer->abort(context);
}

VXExtractArchivePtr NestedCreateArchive::save(VXArchiveContext* context)
{
    m_inner->save(context);
    m_outer->addItemEnd(context, true);
    VXExtractArchivePtr outerReader = m_outer->save(context);
    // The OpenPGP reader finds the tar inside a message by itself.
    if (!outerReader || vxOuterArchiveType(m_type) == VX_ARCHIVE_TYPE_OPENPGP)
        return outerReader;

    // Without an item this asks for the outer file itself, which is then read anew under the
    // compound type.
    const VXStreamPtr file = outerReader->extractStream(context, nullptr, VX_EXTRACT_STREAM_RAW);
    return vxOpenArchiveStream(getSession(), context, file, m_type, nullptr);
}
