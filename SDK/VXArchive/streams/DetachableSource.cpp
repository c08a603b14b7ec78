/*
 * Lets a source file be closed while idle and opened again on demand. Detaching records what is
 * needed to find, recognise and reposition the file; the next request for the stream reopens it
 * and compares it with that record. The two members give the state: a stream means open, a record
 * without a stream means detached, and neither means there is no source. Setting or closing the
 * source clears the record.
 */
#include "streams/DetachableSource.h"

#include <Arcavel/VXFileException.h>
#include <Arcavel/VXFileStream.h>
#include <Arcavel/VXHashStream.h>
#include <Arcavel/VXSession.h>

DetachableSource::DetachableSource() = default;

DetachableSource::~DetachableSource() = default;

VXBOOL DetachableSource::detachSource(VXUINT16 hashAlg, VXSession* session)
{
    if (auto* below = vx_qi<VXDetachableSource>(m_source))
        return below->detachSource(hashAlg, session);
    // Not a stream that merely answers for a file: that one's positions are not the file's.
    if (!m_source || vx_qi<VXFileStream>(m_source) != m_source.get())
        return false;

    Record record;
    record.streamFlags = m_source->getStat(&record.stat);
    // The name is needed to open the file again, the date and the size to recognise it.
    if (!record.stat.has(VX_STAT_NAME | VX_STAT_MODIFY_DATE | VX_STAT_SIZE) || record.stat.getName().isEmpty())
        return false;
    // The position must be taken before hashing, which rewinds the stream and reads it to the end.
    record.position = m_source->tell();
    record.hashAlg = calculateSourceHash(session, m_source, hashAlg, record.hash);
    record.session = session;

    // The record is stored only once it is complete, so a failure while hashing leaves the source
    // attached and the earlier record intact.
    m_saved = std::move(record);
    VXStreamPtr(std::move(m_source))->close();
    return true;
}

VXUINT16 DetachableSource::getSourceHashAlg() const
{
    const auto* below = vx_qi<VXDetachableSource>(m_source);
    return below ? below->getSourceHashAlg() : m_saved.hashAlg;
}

const VXBuffer* DetachableSource::getSourceHash() const
{
    const auto* below = vx_qi<VXDetachableSource>(m_source);
    return below ? below->getSourceHash() : &m_saved.hash;
}

void DetachableSource::setSourceStream(VXStream* stream)
{
    m_source = stream;
    resetSourceState();
}

void DetachableSource::resetSourceState()
{
    m_saved = {};
}

VXBOOL DetachableSource::closeSourceStream()
{
    // This also applies to a detached source: it is forgotten, the result is false, and later
    // requests return an empty stream.
    resetSourceState();
    const VXStreamPtr source = std::move(m_source);
    if (source)
        source->close();
    return source.isValid();
}

VXStreamPtr DetachableSource::getSourceStream()
{
    if (!m_source && m_saved.stat.getUsageMask() != VX_STAT_NONE) {
        // The file stays in a local until it has passed the check and been positioned; after a
        // failure the next call starts again from the record.
        const VXStreamPtr file = reopen();
        if (!isUnchanged(file))
            vxRaiseFile(VX_E_ARCHIVE_SOURCE_CHANGED, m_saved.stat.getName());
        // Seeking comes last because a hash comparison leaves the file at its end. The record is
        // kept afterwards, so the source hash can still be asked for.
        file->seek(static_cast<VXINT64>(m_saved.position), VX_SEEK_DIR_BEGIN);
        m_source = file;
    }
    return m_source;
}

VXStreamPtr DetachableSource::reopen() const
{
    try {
        return vxCreateFileStream(m_saved.stat.getName(), VX_OPEN_FOR_READ, VX_SHARE_READ, VX_OPEN_EXISTING);
    } catch (const VXFileException& failure) {
        // Only a missing file or path gets the archive's own status; other failures pass through
        // unchanged.
        if (failure.getStatus() == VX_E_FILE_NOT_FOUND || failure.getStatus() == VX_E_FILE_PATH_NOT_FOUND)
            vxRaiseFile(VX_E_ARCHIVE_SOURCE_NOT_FOUND, failure.getFileName(), failure.getSystemError());
        throw;
    }
}

bool DetachableSource::isUnchanged(VXStream* file) const
{
    VXStat stat;
    file->getStat(&stat);
    // Size and date are compared first, as a difference there saves reading the whole file.
    if (stat.getSize() != m_saved.stat.getSize() || stat.getModifyDate() != m_saved.stat.getModifyDate())
        return false;

    VXBuffer hash;
    // When detached with VX_HASH_ALG_NONE, both hashes stay empty and compare equal, so size and
    // date alone decide.
    calculateSourceHash(m_saved.session, file, m_saved.hashAlg, hash);
    return hash == m_saved.hash;
}

VXUINT32 DetachableSource::getSourceStat(VXStat* stat)
{
    if (m_source)
        return m_source->getStat(stat);
    if (stat)
        *stat = m_saved.stat;
    return m_saved.streamFlags;
}

VXCSTR DetachableSource::getSourceFileName()
{
    if (const auto* file = vx_qi<VXFileStream>(m_source))
        return file->getFileName().str();
    return m_saved.stat.has(VX_STAT_NAME) ? m_saved.stat.getName().str() : nullptr;
}

VXUINT16 DetachableSource::calculateSourceHash(VXSession* session, VXStream* stream, VXUINT16 hashAlg, VXBuffer& value)
{
    if (hashAlg == VX_HASH_ALG_NONE)
        return VX_HASH_ALG_NONE;
    VX_RAISE_IF(!stream || (hashAlg >= VX_HASH_ALG_MD5 && !session), VX_E_INVALID_PARAMETER,
                "(pStream == nullptr) || ((hashAlg >= VX_HASH_ALG_MD5) && (pSession == nullptr))");

    // The hash covers the whole stream, wherever the caller had left it.
    stream->seek(0, VX_SEEK_DIR_BEGIN);
    const VXPtr<VXHashStream> hashes = vxCreateHashStream(session, stream, hashAlg);
    hashes->copyTo(nullptr);
    hashes->getHash(hashAlg)->getHashValue(value);
    return hashAlg;
}
