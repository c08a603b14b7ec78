#include "zip/write/ZipCreateArchiveMT.h"

#include "zip/write/ZipEntryEncoder.h"
#include "zip/write/ZipStagedSink.h"

namespace {

constexpr VXUINT32 kBuffersPerThread = 8;
constexpr VXUINT32 kDefaultBufferSize = 0x40000;

} // namespace

CreateArchivePtr vxCreateZipWriter(VX_ARCHIVE_TYPE, VXUINT32 flags)
{
    if (flags & VX_ARCHIVE_FLAG_MULTITHREADED)
        return vxMake<ZipCreateArchiveMT>();
    return vxMake<ZipCreateArchive>();
}

void ZipCreateArchiveMT::initialize(VXSession* session, VXArchiveContext* context, VXStream* stream,
                                    VXArchiveOptions* options, VXUINT32 flags)
{
    ZipCreateArchive::initialize(session, context, stream, options, flags | VX_ARCHIVE_FLAG_MULTITHREADED);

    const auto* limits = vx_qi<VXArchiveOptions3>(options);
    const VXUINT32 threadCount = limits ? std::max(limits->getThreadLimit(), VXUINT32{1}) : 1;
    const VXUINT32 bufferSize = limits ? limits->getThreadBufferSize() : kDefaultBufferSize;
    for (VXUINT32 i = 0; i < threadCount * kBuffersPerThread; ++i)
        m_buffers.push(createStagingBuffer(bufferSize));
    m_outputThread.emplace([this](ZipCreateItemData& data) { writeQueued(data); });
}

std::unique_ptr<ZipEntrySink> ZipCreateArchiveMT::createSink(ZipCreateItemData& data)
{
    // A copy is made on the output thread, which has the output to itself and must not wait for a buffer.
    if (data.sourceItem)
        return ZipCreateArchive::createSink(data);

    VXStreamPtr buffer;
    if (m_outputThread->status() != VX_S_OK || !m_buffers.pop(buffer))
        return nullptr;
    return std::make_unique<ZipStagedSink>(data, buffer, ZipStagedSink::Manner::copied,
                                           [this](VXStream* emptied) { m_buffers.push(emptied); });
}

void ZipCreateArchiveMT::writeQueued(ZipCreateItemData& data)
try {
    ZipCreateArchive::writeNow(data);
} catch (...) {
    const VXUINT32 status = vxCurrentExceptionStatus();
    if (data.encoder)
        data.encoder->fail(status);
    // Nobody is left to ask again: the thread that added the entry has moved on.
    VX_RAISE_IF(status == VX_S_NEED_PASSWORD, VX_E_ARCHIVE_REENCRYPT_PASSWORD);
    VX_RAISE_IF(status == VX_S_NEED_RECIPIENTS, VX_E_ARCHIVE_REENCRYPT_RECIPIENTS);
    throw;
}

VXUINT32 ZipCreateArchiveMT::waitForOutput()
{
    return m_outputThread ? m_outputThread->drain() : VX_S_OK;
}

void ZipCreateArchiveMT::raiseOutputFailure() const
{
    if (m_outputThread && m_outputThread->status() != VX_S_OK)
        m_outputThread->raiseFailure();
}

VXExtractArchivePtr ZipCreateArchiveMT::save(VXArchiveContext* context)
{
    if (waitForOutput() != VX_S_OK) {
        abort(context);
        m_outputThread->raiseFailure();
    }
    return ZipCreateArchive::save(context);
}

VXUINT32 ZipCreateArchiveMT::abort(VXArchiveContext* context)
{
    // An adding thread that could not fill its buffer gives up for the output's sake: that is the cause to report.
    const VXUINT32 outputError = getOutputError();
    return abortFor(context, outputError != VX_S_OK ? outputError : VX_E_ABORT);
}

VXUINT32 ZipCreateArchiveMT::abortFor(VXArchiveContext* context, VXUINT32 cause)
{
    // The output thread keeps the first failure of all the threads, which is the one that `save` raises.
    if (m_outputThread) {
        m_outputThread->fail(cause);
        m_outputThread->drain();
    }
    return ZipCreateArchive::abort(context);
}
