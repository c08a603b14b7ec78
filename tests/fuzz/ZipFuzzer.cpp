// Opens the input as a ZIP archive in each of the three ways, lists it and tests it, and reads it front to back as from
// a pipe, which cannot go back; then repairs it. Then the same from a file.
// Every password is "pw", which is that of the encrypted samples.

#include "FuzzFolder.h"
#include "streams/FilteredStream.h"
#include "streams/MemoryStream.h"

#include <Arcavel/VXArchiveContext.h>
#include <Arcavel/VXArchiveFactory.h>
#include <Arcavel/VXArchiveOptions.h>
#include <Arcavel/VXCertificateStore.h>
#include <Arcavel/VXLocale.h>
#include <Arcavel/VXSession.h>
#include <Arcavel/VXZip.h>

#include <cstdlib>

namespace {

/// Expanding a few bytes to gigabytes is legitimate but finds nothing, so larger entries are only listed: a decoder may
/// rightly reserve what such an entry says it needs.
constexpr VXUINT32 kOutputLimit = 1 << 20;

class Password final : public VXPasswordListener {
public:
    VXUINT32 onNeedPassword(VXArchiveRootFolder*, const VXStat&, VXUINT32, VXUINT32, VXUINT32 retry, VXBuffer& password,
                            VXCertificateStorePtr*) override
    {
        password.append("pw");
        return retry == 0 ? VX_S_OK : VX_E_CANCEL;
    }
};

class Sink final : public FilteredStream {
public:
    Sink() : FilteredStream(nullptr) {}
    VXUINT32 read(void*, VXUINT32) override { return 0; }
    VXUINT32 write(const void*, VXUINT32 size) override
    {
        VX_RAISE_IF((m_size += size) > kOutputLimit, VX_E_STREAM_FULL);
        return size;
    }
    void flush() override {}
    VXUINT64 seek(VXINT64, VX_SEEK_DIR, VXUINT32) override { return m_size; }

private:
    VXUINT64 m_size = 0;
};

/// Passes the bytes on as a pipe gives them: it tells where it stands, but cannot move.
class Piped final : public FilteredStream {
public:
    explicit Piped(VXStream* inner) : FilteredStream(inner) {}
    VXUINT32 read(void* buffer, VXUINT32 size) override { return inner().read(buffer, size); }
    VXUINT32 write(const void*, VXUINT32) override { vxRaise(VX_E_STREAM_CANNOT_WRITE); }
    VXUINT64 seek(VXINT64 offset, VX_SEEK_DIR origin, VXUINT32 segment) override
    {
        VX_RAISE_IF(!vxIsTell(offset, origin, segment), VX_E_STREAM_CANNOT_SEEK);
        return inner().seek(offset, origin, segment);
    }
    VXUINT32 getStat(VXStat* stat) override { return inner().getStat(stat) & ~(VX_STREAM_SEEK | VX_STREAM_WRITE); }
};

void describe(VXArchiveItem& item)
{
    VXStat stat;
    VXString text;
    VXBuffer bytes;
    item.getStat(stat, VX_ITEM_STAT_FULL_NAME | VX_ITEM_STAT_ALIGN_TIMES, nullptr);
    item.getCompressMethodName(text, 0);
    if (const auto* entry = vx_qi<VXZipArchiveItem>(&item)) {
        entry->getRecipientHashData(nullptr, nullptr, bytes);
        entry->certificateIterator();
    }
    item.getEncryptMethodName(text, 0);
    vxSaveZipArchiveItemCD(&item, bytes);
}

VXUINT32 testItem(VXArchiveContext*, VXArchiveItem* item, VX_EXTRACT_PHASE phase, VXStreamPtr& target, VXUINT32, void*)
{
    if (phase == VX_EXTRACT_PHASE_SELECT) {
        describe(*item);
        return item->getSize() > kOutputLimit ? VX_S_SKIP : VX_S_OK;
    }
    if (phase == VX_EXTRACT_PHASE_OPEN)
        target = vxMake<Sink>();
    return VX_S_OK;
}

template <class Work>
void tolerate(Work work)
{
    try {
        work();
    } catch (const VXException&) {
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const VXPtr<VXSession> session = vxStartFuzzing();
    if (size == 0)
        return 0;
    const auto input = [&] { return MemoryStream::createForReading({data, size}); };
    const auto context = vxCreateArchiveContext(session);
    context->setPasswordListener(vxMake<Password>());
    context->setObject(VX_OBJECT_MY_STORE, vxCreateCertificateStore(session, VX_STORE_MEMORY));

    struct Way {
        VX_ARCHIVE_TYPE type;
        VXUINT32 flags;
        bool piped;
    };
    const Way ways[] = {{VX_ARCHIVE_TYPE_ZIP, 0, false},
                        {VX_ARCHIVE_TYPE_ZIP, VX_ARCHIVE_OPTION_SEQUENTIAL, false},
                        {VX_ARCHIVE_TYPE_ZIP, VX_ARCHIVE_OPTION_SEQUENTIAL, true},
                        {VX_ARCHIVE_TYPE_ZIP_LOCAL, 0, false}};
    for (const Way& way : ways) {
        tolerate([&] {
            const auto options = vxCreateArchiveOptions(way.type);
            options->setFlags(way.flags);
            const VXStreamPtr source = way.piped ? vxMake<Piped>(input()) : input();
            vxOpenArchiveStream(session, context, source, way.type, options)
                ->extractArchive(context, testItem, nullptr, VX_EXTRACT_STREAM_CHECKED);
        });
    }
    tolerate([&] { vxCreateZipFix(session)->fixArchive(context, input(), vxMake<Sink>()); });

    // As the program reads an archive on disk: through its segments and their buffers, which memory has none of.
    const VXString path = vxFuzzFile({data, size}, "input.zip");
    for (const VX_ARCHIVE_TYPE type : {VX_ARCHIVE_TYPE_ZIP, VX_ARCHIVE_TYPE_ZIP_LOCAL}) {
        tolerate([&] {
            if (const auto archive = vxOpenArchiveFile(session, context, path, type, nullptr))
                archive->extractArchive(context, testItem, nullptr, VX_EXTRACT_STREAM_CHECKED);
        });
    }
    const VXString fixed = vxFuzzFile({}, "fixed.zip");
    tolerate([&] { vxCreateZipFix(session)->fixArchiveFile(context, path, fixed); });
    return 0;
}
