#include "formats/sevenzip/SevenZipExtractArchive.h"

#include "engine/ArchiveProgress.h"
#include "engine/single/SingleFileItem.h"
#include "formats/sevenzip/SevenZipArchiveItem.h"
#include "formats/sevenzip/SevenZipPasswords.h"
#include "streams/ByteSpans.h"

#include <Arcavel/VXFileName.h>
#include <Arcavel/VXStat.h>

#include <algorithm>

namespace {

/// A wrong password shows only as data that make no sense, or whose checksum is wrong.
VXUINT32 resultFor(const VXArchiveItem& item, VXUINT32 result)
{
    const bool isDamaged = result == VX_E_7Z_DATA || result == VX_E_ARCHIVE_CHECKSUM;
    if (isDamaged && item.hasFlag(VX_ITEM_FLAG_ENCRYPT))
        return VX_S_NEED_PASSWORD;
    return result == VX_E_7Z_DATA ? VX_E_COMPRESS_BAD_DATA : result;
}

class SevenZipExtractSingleCallback final : public SevenZipPasswords {
public:
    SevenZipExtractSingleCallback(VXArchiveContext* context, VXArchiveRootFolder* archive, VXUINT32 index,
                                  VXStream* target)
        : SevenZipPasswords(context, archive, Purpose::oneEntry), m_index(index), m_target(target)
    {}

    bool beginEntry(VXUINT32 index, bool) override { return index == m_index; }
    void write(VXBytes data) override { vxWriteFully(m_target, data); }
    void endEntry(VXUINT32 result) override { m_result = result; }

    VXUINT32 result() const { return m_result; }

private:
    VXUINT32 m_index;
    VXStream* m_target;
    VXUINT32 m_result = VX_E_7Z_ERROR;
};

} // namespace

/// Takes the entries through the three phases of a `VXExtractCB` as the library comes to them.
class SevenZipExtractArchive::ExtractCallback final : public SevenZipPasswords {
public:
    ExtractCallback(VXArchiveContext* context, SevenZipExtractArchive& archive, VXExtractCB callback, void* user)
        : SevenZipPasswords(context, &archive, Purpose::allEntries), m_reader(archive), m_callback(callback),
          m_user(user)
    {}

    VXUINT32 run()
    {
        try {
            m_reader.m_handler->extract(std::nullopt, *this);
        } catch (const Cancelled&) {
            // Nothing further is wanted.
        } catch (const VXException& failure) {
            if (m_itemOpen)
                call(VX_EXTRACT_PHASE_DONE, failure.getStatus());
            throw;
        }
        return m_finished;
    }

private:
    struct Cancelled {};

    bool beginEntry(VXUINT32 index, bool isLost) override
    {
        m_target.release();
        // An entry that was not filed, as a record of a deletion, is passed over.
        m_item = m_reader.getItemByIndex(index);
        if (!m_item)
            return false;

        const VXUINT32 wish = call(VX_EXTRACT_PHASE_SELECT, VX_S_OK);
        if (wish == VX_E_CANCEL)
            throw Cancelled();
        if (wish != VX_S_OK)
            return false;
        // Making a target may replace a file, which a mistyped password must not do.
        m_isLost = isLost;
        if (const VXUINT32 refusal = isLost ? VX_S_OK : call(VX_EXTRACT_PHASE_OPEN, VX_S_OK); refusal != VX_S_OK) {
            call(VX_EXTRACT_PHASE_DONE, refusal);
            return false;
        }
        return m_itemOpen = true;
    }

    void write(VXBytes data) override
    {
        if (m_target)
            m_target->write(data.data(), size32(data));
    }

    void endEntry(VXUINT32 result) override
    {
        result = resultFor(*m_item, m_isLost && result == VX_S_OK ? VX_E_7Z_ERROR : result);
        // Whole data under a wrong checksum stay, as in the other formats, and the listeners hear of it. One that
        // refuses them answers by stopping, and the entry, still open, is then ended as failed.
        if (result == VX_E_ARCHIVE_CHECKSUM && m_context) {
            vxCheckAbort(ArchiveProgress(m_context, &m_reader).result(m_item, VX_PROGRESS_CHECKSUM, nullptr, result));
            result = VX_S_OK;
        }
        m_itemOpen = false;
        call(VX_EXTRACT_PHASE_DONE, result);
        ++m_finished;
    }

    VXUINT32 call(VX_EXTRACT_PHASE phase, VXUINT32 result)
    {
        return vxCheckAbort(m_callback(m_context, m_item, phase, m_target, result, m_user));
    }

    SevenZipExtractArchive& m_reader;
    VXExtractCB m_callback;
    void* m_user;
    VXArchiveItem* m_item = nullptr;
    VXStreamPtr m_target;
    bool m_itemOpen = false;
    bool m_isLost = false;
    VXUINT32 m_finished = 0;
};

ExtractArchivePtr vxCreateSevenZipReader(VXSession* session, VX_ARCHIVE_TYPE type)
{
    return vxMake<SevenZipExtractArchive>(session, type);
}

SevenZipExtractArchive::SevenZipExtractArchive(VXSession* session, VX_ARCHIVE_TYPE type)
    : m_type(type), m_library(session->getPath(VX_SESSION_PATH_7Z_LIBRARY))
{}

bool SevenZipExtractArchive::readDirectory(VXArchiveContext* context)
{
    if (!open(context))
        return false;
    m_volumeCount = getSourceStream()->getSegmentCount();
    if (m_volumeCount > 1)
        m_flags |= VX_ARCHIVE_FLAG_MULTI_SEGMENT;

    const VXUINT32 count = m_handler->entryCount();
    for (VXUINT32 index = 0; index < count; ++index) {
        SevenZipEntry entry = m_handler->getEntry(index);
        // Data stored from standard input have no name.
        if (entry.path.isEmpty())
            entry.path = nameOfNameless();
        const bool isBootImage = index == count - 1 && entry.path.startsWith(L"[BOOT]\\");
        if (!isBootImage && !entry.isAnti)
            fileEntry(context, index, vxMake<SevenZipArchiveItem>(entry), VX_INSERT_MAKE_UNIQUE);
    }
    return true;
}

/// The archive's name without its extension, the one that a single stream of data is known by.
VXString SevenZipExtractArchive::nameOfNameless()
{
    const VXString archive = vxStatOfArchiveFile(getSourceStream()).getName();
    if (archive.isEmpty())
        return vxDeriveItemName(nullptr, {});
    const std::wstring_view name = vxFileNameFindName(archive.c_str());
    return vxDeriveItemName(archive.c_str(), {name.substr(std::min(name.rfind(L'.'), name.size()))});
}

bool SevenZipExtractArchive::open(VXArchiveContext* context)
{
    SevenZipPasswords passwords(context, this, SevenZipPasswords::Purpose::directory);
    const sevenzip::Status status = m_handler.emplace(m_library, getSourceStream()).open(m_type, passwords);
    VX_RAISE_IF(status == sevenzip::Status::no, passwords.wasAsked() ? VX_S_NEED_PASSWORD : VX_E_ARCHIVE_INVALID_TYPE,
                "res != VX_S_OK");
    return status == sevenzip::Status::ok;
}

void SevenZipExtractArchive::extractEntry(VXArchiveContext* context, VXUINT32 index, VXStream* target)
{
    SevenZipExtractSingleCallback callback(context, this, index, target);
    m_handler->extract(index, callback);
    VX_RAISE_IF(callback.result() != VX_S_OK, resultFor(*getItemByIndex(index), callback.result()));
}

VXUINT32 SevenZipExtractArchive::extractAll(VXArchiveContext* context, VXExtractCB callback, void* user, VXUINT32)
{
    return ExtractCallback(context, *this, callback, user).run();
}
