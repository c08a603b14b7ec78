/*
 * Carries the state of one entry between the writer, its encoder and its sink, and can undo an
 * attempt so that another may start at the same place.
 */
#include "zip/write/ZipCreateItemData.h"

#include "zip/write/ZipCreateArchive.h"
#include "zip/write/ZipEntryEncoder.h"
#include "zip/write/ZipEntrySink.h"

ZipCreateItemData::ZipCreateItemData(ZipCreateArchive* writer, VXArchiveContext* context, VXItemOptions* options)
    : writer(writer), context(context), options(options)
{}

ZipCreateItemData::~ZipCreateItemData() = default;

ArchiveProgress ZipCreateItemData::progress() const
{
    return {context, writer};
}

ProgressStreamPtr ZipCreateItemData::watch(VXStream* stream, VX_PROGRESS kind, VXUINT64 total) const
{
    ProgressStreamPtr watcher = ProgressStream::create(context, writer);
    watcher->reset(stream, item, kind, total, nullptr);
    return watcher;
}

void ZipCreateItemData::setEncryptMethod()
{
    encryption = writer->encryptor().setEncryptMethod(context, *options, *item);
}

void ZipCreateItemData::dropAttempt()
{
    // A cipher may still write as it goes, so the output is cut last.
    encoder.reset();
    sink.reset();
    // The exchange clears `start`, so a second call cuts nothing, as when `rollbackItem` follows a
    // cancelled entry.
    if (const auto position = std::exchange(start, std::nullopt))
        writer->output().cutAt(*position);
}
