// ZipCreateArchive: the beginning and the end of the archive.

#include "zip/write/ZipCreateArchive.h"

#include "zip/read/ZipExtractArchive.h"
#include "zip/read/ZipMultiStream.h"
#include "zip/sfx/ZipSfxOptions.h"
#include "zip/write/ZipDirectoryWriter.h"

#include <Arcavel/ByteWriter.h>

ZipCreateArchive::ZipCreateArchive() = default;
ZipCreateArchive::~ZipCreateArchive() = default;

void ZipCreateArchive::initialize(VXSession* session, VXArchiveContext* context, VXStream* stream,
                                  VXArchiveOptions* options, VXUINT32 flags)
{
    if (options && (options->getFlags() & VX_ARCHIVE_OPTION_STREAMED))
        flags |= VX_ARCHIVE_FLAG_STREAMED;
    auto* volumes = vx_qi<ZipMultiStream>(stream);
    if (volumes || (flags & VX_ARCHIVE_FLAG_STREAMED))
        flags |= VX_ARCHIVE_FLAG_SEQUENTIAL;
    CreateArchive::initialize(session, context, stream, options, flags);
    if (volumes)
        volumes->setContext(context, this);

    m_signatures = ZipDS::create(session);
    m_signatures->signInit(*m_pOptions);
    writePrologue();
    m_encryptor.emplace(*this, *m_signatures);
    m_encryptor->initialize(context);
    m_zipOutput.emplace(*m_pStream, createStagingBuffer(ZipOutput::kScratchMemory), *m_pOptions,
                        hasFlag(VX_ARCHIVE_FLAG_SEQUENTIAL), m_encryptor->getCentralMethod() != nullptr);
}

void ZipCreateArchive::writePrologue()
{
    if (const VXPtr<VXSfxEngine> engine = m_pOptions->getSfxEngine()) {
        writeSelfExtractor(*engine);
    } else if (hasFlag(VX_ARCHIVE_FLAG_SEQUENTIAL) && m_pStream->tell() == 0) {
        VXBuffer marker;
        ByteWriter(marker).u32le(ZIP_TEMP_SPAN_SIG);
        vxWriteFully(m_pStream, marker);
    }
}

void ZipCreateArchive::writeSelfExtractor(VXSfxEngine& engine)
{
    engine.save(m_pStream);
    if (const VXPtr<VXSfxOptions> block = m_pOptions->getSfxOptions()) {
        auto* zipBlock = vx_qi<ZipSfxOptions>(block);
        if (const auto* stub = vx_qi<VXZipSfxEngine>(&engine); stub && zipBlock)
            zipBlock->validate(stub);
        block->save(m_pStream);
    }
    m_pRootFolder->setSfxSize(m_pStream->tell());
}

void* ZipCreateArchive::getInterface(VXUINT32 id)
{
    // The signature state holds the record.
    return id == VXZipEvidenceRecord::kInterfaceId ? getEvidenceRecord(0).get() : VXSmartObject::getInterface(id);
}

void ZipCreateArchive::setCertificateStore(VXUINT16 recordId, VXCertificateStore* store)
{
    VX_RAISE_IF(!store, VX_E_INVALID_PARAMETER, "pStore == __null");
    // The signers of this archive must not end up in the caller's store.
    const VXCertificateStorePtr held = store;
    m_signatures->setStore(recordId, nullptr);
    m_signatures->addStore(recordId, held);
}

void ZipCreateArchive::setCentralExtraData(const VXBYTE* data, VXUINT32 size)
{
    VX_RAISE_IF(!data || size == 0, VX_E_INVALID_PARAMETER, "pData == __null || cbData == 0");
    m_centralExtraData.load(data, size, 0);
}

void ZipCreateArchive::keepDirectorySignature(VXExtractArchive* source)
{
    if (const auto* zip = vx_qi<ZipExtractArchive>(source))
        m_signatures->keepCentral(zip->getSignatures());
}

VXCertificateStorePtr ZipCreateArchive::getCertificateStore(VXUINT16 recordId) const
{
    return m_signatures ? m_signatures->getStore(recordId) : nullptr;
}

VXPtr<VXZipEvidenceRecord> ZipCreateArchive::getEvidenceRecord(VXUINT32 index) const
{
    return m_signatures && index == 0 ? m_signatures->getEvidenceRecord() : nullptr;
}

void ZipCreateArchive::requireOutput(std::source_location where) const
{
    if (m_ended || !m_zipOutput)
        vxRaise(VX_E_ARCHIVE_READ_ONLY, "!m_pStream.isValid()", where);
}

VXUINT32 ZipCreateArchive::abort(VXArchiveContext*)
{
    m_ended = true;
    m_compressors.clear();
    const VXCriticalSection guard(m_lock);
    m_dynamicItem.reset();
    return deleteArchive();
}

VXExtractArchivePtr ZipCreateArchive::save(VXArchiveContext* context)
{
    requireOutput();
    addItemEnd(context, true);
    m_compressors.clear();
    if (m_itemCount == 0 && (m_pOptions->getFlags() & VX_ARCHIVE_OPTION_REFUSE_EMPTY)) {
        abort(context);
        vxRaise(VX_E_ARCHIVE_EMPTY);
    }

    m_ended = true;
    const ArchiveProgress progress(context, this);
    VXExtractArchivePtr reader;
    try {
        vxCheckAbort(progress.begin(nullptr, VX_PROGRESS_DIR_SAVE, nullptr, 0));
        reader = writeDirectoryAndReopen(context);
    } catch (...) {
        progress.end(nullptr, VX_PROGRESS_DIR_SAVE, nullptr, vxCurrentExceptionStatus());
        abort(context);
        throw;
    }
    progress.end(nullptr, VX_PROGRESS_DIR_SAVE, nullptr, VX_S_OK);
    return reader;
}

VXExtractArchivePtr ZipCreateArchive::writeDirectoryAndReopen(VXArchiveContext* context)
{
    for (const VXCertificateStorePtr& store : m_certStores)
        m_signatures->addStore(ZIP_EXTRA_CERTIFICATES, store);
    if (m_itemCount == 0) {
        m_signatures->setStore(ZIP_EXTRA_CERTIFICATES, nullptr);
        m_signatures->setStore(ZIP_EXTRA_RECIPIENTS, nullptr);
    }

    ZipDirectoryWriter directory(*this, context, m_centralExtraData, m_itemCount);
    const ZipCentralDirEnd& end = directory.write(m_pRootFolder->getComment());
    m_pRootFolder->setSegmentCount(end.getSegment() + 1);

    const VXStreamPtr stream = makeExtractStream(context);
    if (!stream)
        return {};
    const VXPtr<ZipExtractArchive> reader = ZipExtractArchive::create();
    handOverTo(reader, stream);
    CryptoMethod* centralMethod = end.isDirectoryEncrypted() ? m_encryptor->getCentralMethod() : nullptr;
    reader->adoptWritten(*m_signatures, end, m_centralExtraData, centralMethod, m_containsVXAV);
    return reader;
}
