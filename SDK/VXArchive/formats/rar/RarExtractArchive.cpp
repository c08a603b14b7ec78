/*
 * Walks the headers of all volumes once, building the item tree and, beside it, a table of entries
 * under the same indexes, from which data are expanded later. The file name kept by
 * `initializeStream` is what `readDirectory` opens the volumes by, so it has to be there first.
 * `readDirectory` fills `m_content` at its end; `extractEntry` and `extractAll` use it untested
 * and therefore need a directory that has loaded.
 */
#include "formats/rar/RarExtractArchive.h"

#include "engine/ArchiveProgress.h"
#include "engine/ExtractWalk.h"
#include "formats/rar/RarDirectory.h"
#include "formats/rar/RarMultiStream.h"
#include "formats/readonly/ReadOnlyItem.h"

#include <Arcavel/VXFileException.h>

namespace {

class RarArchiveItem final : public ReadOnlyItem {
public:
    explicit RarArchiveItem(const RarEntry& entry)
    {
        m_name = entry.name;
        setKindAndAttributes(entry.isFolder, entry.attributes);
        setStoredDate(entry.modifyDate);
        m_size = entry.size;
        m_compressSize = entry.packedSize();
        m_checkSum = entry.crc;
        // Method 3 becomes "RAR 3". One digit is enough, since the methods run from 0 to 5.
        m_methodName = L"RAR ";
        m_methodName += static_cast<VXCHAR>(L'0' + entry.method);
        if (entry.isEncrypted)
            m_flags |= VX_ITEM_FLAG_ENCRYPT;
    }

    // An encrypted entry is marked by its flag alone; no encryption method is set here, so the
    // mask does not offer one.
    VXUINT32 getUsageMask() const override { return ReadOnlyItem::getUsageMask() & ~VX_ITEM_USAGE_ENCRYPT_METHOD; }
};

} // namespace

ExtractArchivePtr vxCreateRarReader(VXSession*, VX_ARCHIVE_TYPE)
{
    return vxMake<RarExtractArchive>();
}

VXBOOL RarExtractArchive::initializeStream(VXStream* stream)
{
    if (!ExtractArchive::initializeStream(stream))
        return false;
    m_archiveName = getSourceFileName();
    // Without a file name the further volumes could not be found, so a source that has none is
    // refused.
    VX_RAISE_IF(m_archiveName.isEmpty(), VX_E_RAR_OPEN_STREAM);
    return true;
}

bool RarExtractArchive::readDirectory(VXArchiveContext* context)
{
    const auto volumes = vxMake<RarMultiStream>(context, m_archiveName);
    try {
        RarDirectory directory(volumes);
        // The first volume's header tells how the others are named. This must be set before `next`
        // has to open the second one.
        volumes->useOldNames(directory.hasOldVolumeNames());
        std::vector<RarEntry> entries;
        while (std::optional<RarEntry> entry = directory.next()) {
            // Where the next header begins is unknown after such damage, so the walk ends here.
            // The entries before it stay usable, and this one gets no index.
            if (entry->hasDamagedHeader) {
                refuseDamagedItem(context, vxMake<RarArchiveItem>(*entry));
                break;
            }
            const auto item = vxMake<RarArchiveItem>(*entry);
            if (entry->hasDamagedRecord)
                reportDamagedItem(context, item);
            // Of entries of one name, the last is what extracting them in turn leaves, as peers do.
            fileEntryInPlace(context, static_cast<VXUINT32>(entries.size()), item, 0);
            // Added even when its item was not filed, so that the size stays the next index and
            // entry n keeps belonging to item n.
            entries.push_back(std::move(*entry));
        }
        m_content.emplace(directory.format(), volumes, std::move(entries));
    } catch (const VXException& failure) {
        // Callers get the path of the volume that was looked for in vain, instead of the bare
        // stream status.
        if (failure.getStatus() == VX_E_STREAM_SEGMENT_NOT_FOUND)
            vxRaiseFile(VX_E_FILE_NOT_FOUND, volumes->lastFileName());
        throw;
    }
    return true;
}

// Stricter than `extractAll`: a wrong checksum raises here too, whether or not there is a context.
void RarExtractArchive::extractEntry(VXArchiveContext*, VXUINT32 index, VXStream* target)
{
    m_content->checkReadable(index);
    const VXUINT32 status = m_content->extract(index, target);
    VX_RAISE_IF(status != VX_S_OK, status);
}

VXUINT32 RarExtractArchive::extractAll(VXArchiveContext* context, VXExtractCB callback, void* user, VXUINT32 flags)
{
    ExtractWalk walk(context, callback, user);
    // Goes by entry index, not by the tree. An entry that was not filed, or was displaced by a
    // later one of its path, has a null item and is passed over.
    for (std::size_t index = 0; index < m_content->entryCount(); ++index) {
        VXArchiveItem* const item = getItemByIndex(index);
        const bool hasData = item && !item->hasFlag(VX_ITEM_FLAG_FOLDER);
        // What cannot be read is refused before its target is made, which might replace a file.
        const auto open = [&] {
            if (hasData)
                m_content->checkReadable(index);
        };
        const auto copy = [&](VXStream* target) {
            if (!hasData)
                return;
            const VXStreamPtr output = prepareExtractTarget(context, item, target, flags);
            const VXUINT32 status = m_content->extract(index, output);
            // Whole data under a wrong checksum stay, as in the other formats; the listeners hear of it, if any.
            VX_RAISE_IF(status == VX_E_COMPRESS_BAD_DATA || (status != VX_S_OK && !context), status);
            finishExtractTarget(output);
            vxCheckAbort(ArchiveProgress(context, this).result(item, VX_PROGRESS_CHECKSUM, nullptr, status));
        };
        if (item && !walk.offer(item, copy, open))
            break;
    }
    return walk.extractedCount();
}
