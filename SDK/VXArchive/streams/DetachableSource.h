#pragma once

#include <Arcavel/VXDetachableSource.h>
#include <Arcavel/VXStat.h>
#include <Arcavel/VXStream.h>

/// The part of an archive reader, or of a set of segments, that holds the stream it reads from. Its owner reaches
/// the stream only through `getSourceStream`, so that a detached file is opened again when it is first needed.
/// When the source is itself detachable, the requests are passed down.
class DetachableSource : public VXDetachableSource {
public:
    DetachableSource();
    ~DetachableSource() override;

    VXBOOL detachSource(VXUINT16 hashAlg, VXSession* session) override;
    VXUINT16 getSourceHashAlg() const override;
    const VXBuffer* getSourceHash() const override;

    /// Also forgets a detached source.
    void setSourceStream(VXStream* stream);
    /// Forgets a detached source; an open one is kept.
    void resetSourceState();
    /// Closes and drops the source; false when none was open.
    virtual VXBOOL closeSourceStream();

    /// Empty when there is no source. A detached file that is gone raises `VX_E_ARCHIVE_SOURCE_NOT_FOUND`, and one
    /// that differs `VX_E_ARCHIVE_SOURCE_CHANGED`; it then stays detached.
    virtual VXStreamPtr getSourceStream();
    /// The source's `getStat`, or what it answered when it was detached.
    virtual VXUINT32 getSourceStat(VXStat* stat);
    /// Null when the source is not a file.
    virtual VXCSTR getSourceFileName();

    /// Hashes all of `stream` into `value`, leaves the stream at its end, and returns `hashAlg`.
    /// Does nothing for `VX_HASH_ALG_NONE`.
    static VXUINT16 calculateSourceHash(VXSession* session, VXStream* stream, VXUINT16 hashAlg, VXBuffer& value);

private:
    /// What is known of a detached file.
    struct Record {
        VXStat stat{nullptr, VX_STAT_NONE};
        VXUINT32 streamFlags = 0;
        VXUINT64 position = 0;
        VXUINT16 hashAlg = 0;
        VXBuffer hash;
        VXPtr<VXSession> session;
    };

    VXStreamPtr reopen() const;
    bool isUnchanged(VXStream* file) const;

    VXStreamPtr m_source;
    Record m_saved;
};
