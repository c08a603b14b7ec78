#pragma once

#include "engine/CreateArchive.h"
#include "engine/ForwardingArchive.h"

/// Writes an archive as the one item of another: a tar inside a gzip, bzip2 or OpenPGP file. Items go to the inner
/// writer, and so do interface queries.
class NestedCreateArchive final : public ForwardingWriter<VXCreateArchive> {
public:
    /// `inner` writes into the open item of `outer`.
    NestedCreateArchive(VX_ARCHIVE_TYPE type, CreateArchive* outer, CreateArchive* inner)
        : ForwardingWriter(inner), m_type(type), m_outer(outer)
    {}

    VX_ARCHIVE_TYPE getArchiveType() const override { return m_type; }
    VXCSTR getComment() const override { return m_outer->getComment(); }
    void setComment(VXCSTR comment) override { m_outer->setComment(comment); }

    VXUINT32 abort(VXArchiveContext* context) override;
    VXExtractArchivePtr save(VXArchiveContext* context) override;

private:
    const VX_ARCHIVE_TYPE m_type;
    const CreateArchivePtr m_outer;
};
