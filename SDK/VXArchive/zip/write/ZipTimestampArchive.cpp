#include "core/ScopeExit.h"
#include "engine/ReplaceArchiveFile.h"
#include "fs/FileStream.h"
#include "fs/FileSystem.h"
#include "zip/read/ZipExtractArchive.h"

#include <Arcavel/VXArchiveContext.h>
#include <Arcavel/VXArchiveFactory.h>
#include <Arcavel/VXCryptoProvider.h>
#include <Arcavel/VXDelayArchive.h>

namespace {

VXUINT32 digestLength(VXUINT16 hashAlg)
{
    return vxGetDefaultProvider()->createAlgorithm(hashAlg, 0)->length();
}

/// Writes the time-stamped form of an archive file, in one of three ways.
class Timestamper {
public:
    Timestamper(VXSession* session, VXArchiveContext* context, ZipExtractArchive& reader, VXArchiveOptions2& options)
        : m_session(session), m_context(context), m_reader(reader), m_options(options)
    {}

    void write(VXArchiveRootFolder& archive, VXCSTR fileName, VXStream* target)
    {
        const ZipDS& signatures = m_reader.getSignatures();
        if (!signatures.getEvidenceRecord())
            return signAndStamp(archive, fileName, target);

        signatures.requireIntact();
        const VXStreamPtr source = vxCreateFileStream(fileName, VX_OPEN_FOR_READ, VX_SHARE_READ, VX_OPEN_EXISTING);
        // Another time-stamp is no help once the hash algorithm itself grows weak.
        if (digestLength(ZipDS::chooseSigner(m_options, 0).hashAlg) > digestLength(signatures.getAlgID()))
            wrap(source, target);
        else
            renew(source, target);
    }

private:
    /// The first time-stamp: saving signs every file that is not signed as the directory will be.
    void signAndStamp(VXArchiveRootFolder& archive, VXCSTR fileName, VXStream* target)
    {
        VXDelayArchivePtr editable = vx_qi<VXDelayArchive>(&archive);
        if (!editable)
            editable = vxOpenDelayFile(m_session, m_context, fileName, VX_ARCHIVE_TYPE_ZIP, &m_options);
        VX_RAISE_IF(!(m_options.getAuthMethod() & VX_AUTH_SIGN_ALL), VX_E_INVALID_PARAMETER);
        requireEvidence(
            editable->saveCopyStream(m_context, target, VX_ARCHIVE_TYPE_ZIP, &m_options, nullptr, VX_ITEM_SORT_NONE));
    }

    /// Everything before the evidence record stays as it is, byte for byte.
    void renew(VXStream* source, VXStream* target)
    {
        const ZipDS& signatures = m_reader.getSignatures();
        const VXBuffer records = signatures.renewTimestamp(m_context, m_reader, m_options.getTimestampURL());

        // Read again, because the reader has corrected the offsets in its own copy.
        ZipCentralDirEnd end;
        VX_RAISE_IF(!end.read(source, true) || end.getRecordOffset() != m_reader.getEndRecords().getRecordOffset(),
                    VX_E_ARCHIVE_SOURCE_CHANGED);
        end.setDirectorySize(end.getDirectorySize() - (end.getRecordOffset() - signatures.getOffset()) +
                             records.size());

        VXUINT64 copied = 0;
        source->seek(0, VX_SEEK_DIR_BEGIN);
        source->copyTo(target, signatures.getOffset(), nullptr, &copied);
        VX_RAISE_IF(copied != signatures.getOffset(), VX_E_ZIP_TRUNCATED);
        vxWriteFully(target, records);
        end.write(target, false);
        // Still without a name, the file must stay open until it takes the archive's place.
        target->flush();
    }

    /// The whole archive becomes the one entry of a new one, which is signed and time-stamped with the new algorithm.
    void wrap(VXStream* source, VXStream* target)
    {
        const VXSignerInformation signer = ZipDS::chooseSigner(m_options, 0);
        const auto options = vxCreateArchiveOptions(VX_ARCHIVE_TYPE_ZIP);
        options->setAuthMethod(VX_AUTH_SIGN_DIRECTORY | VX_AUTH_SIGN_ALL);
        options->addSignature(signer.certificate, signer.hashAlg, nullptr, 0);
        vx_qi<VXArchiveOptions2>(options)->setTimestampURL(m_options.getTimestampURL());
        const auto stored = vxCreateItemOptions(VX_ARCHIVE_TYPE_ZIP);
        stored->setCompressMethod(VX_COMPRESS_METHOD_STORE, 0, 0);

        // What an earlier save has left in the context would encrypt the wrapper.
        for (const VXCSTR name : {VX_OBJECT_CENTRAL_METHOD, VX_OBJECT_CRYPT_INFO}) {
            if (m_context)
                m_context->setObject(name, nullptr);
        }

        VXStat stat;
        source->getStat(&stat);
        stat.setUsageMask(VX_STAT_SIZE | VX_STAT_MODIFY_DATE);
        stat.setName(ZipExtractArchive::kWrappedName);
        const auto writer = vxCreateArchiveStream(m_session, m_context, target, VX_ARCHIVE_TYPE_ZIP, options);
        writer->setComment(m_reader.getComment());
        constexpr VXBYTE kWrapperRecord[] = {1, 0};
        vx_qi<VXZipArchiveItem>(writer->addItem(m_context, stat, nullptr, source, stored))
            ->addExtraField(ZIP_EXTRA_TIMESTAMP, kWrapperRecord);
        requireEvidence(writer->save(m_context));
    }

    /// A save goes on without the time-stamp that it cannot get; here that was its whole point.
    static void requireEvidence(VXExtractArchive* saved)
    {
        VX_RAISE_IF(!vx_qi<VXZipEvidenceRecord>(saved), VX_E_ZIP_TIMESTAMP);
    }

    VXSession* m_session;
    VXArchiveContext* m_context;
    ZipExtractArchive& m_reader;
    VXArchiveOptions2& m_options;
};

} // namespace

VXUINT32 vxZipTimestampArchiveEx(VXSession* session, VXArchiveContext* context, VXArchiveRootFolder* archive,
                                 VXArchiveOptions* options, VXUINT32 flags)
try {
    auto* reader = vx_qi<ZipExtractArchive>(archive);
    auto* stampOptions = vx_qi<VXArchiveOptions2>(options);
    VX_RAISE_IF(!session || !reader || !stampOptions || options->getSignatureCount() == 0 || flags != 0,
                VX_E_INVALID_PARAMETER);
    VX_RAISE_IF(vxView(stampOptions->getTimestampURL()).empty(), VX_E_ZIP_TIMESTAMP);

    VXStat stat;
    reader->getStat(&stat);
    VX_RAISE_IF(stat.getName().isEmpty() || reader->getSegmentCount() > 1, VX_E_ARCHIVE_CANNOT_MODIFY);
    VXString fileName;
    g_pFileSystem->getFullPath(fileName, stat.getName());
    VX_RAISE_IF(!g_pFileSystem->getFileStat(stat, fileName), VX_E_ARCHIVE_SOURCE_NOT_FOUND);
    stat.setUsageMask(VX_STAT_ATTRIBUTES | VX_STAT_USER_ID | VX_STAT_GROUP_ID);

    // The new archive has no name until it takes the old one's place, so that a run killed meanwhile, while the
    // authority is asked for instance, leaves nothing beside it.
    const VXStreamPtr target = FileStream::createNamelessSibling(fileName);
    auto& file = *vx_qi<FileStream>(target);
    ScopeExit removeTemporary([&] { file.discard(); });
    Timestamper(session, context, *reader, *stampOptions).write(*archive, fileName, target);

    if (file.nameless()) {
        file.setFileStat(stat, VX_SET_STAT_IGNORE_UMASK);
        vxReplaceArchiveFileBy(context, archive, fileName, file, options->getFileWipe());
        // It has the archive's name now.
        removeTemporary.dismiss();
        file.close();
    } else {
        // A writer that saved into it has given it a name, to read it back by, once the authority had answered.
        file.close();
        g_pFileSystem->setFileStat(file.getFileName(), stat, VX_SET_STAT_IGNORE_UMASK);
        vxReplaceArchiveFile(context, archive, fileName, file.getFileName(), &stat, options->getFileWipe());
    }
    removeTemporary.dismiss();
    return VX_S_OK;
} catch (...) {
    return vxCurrentExceptionStatus();
}
