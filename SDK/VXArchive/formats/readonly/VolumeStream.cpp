/*
 * Finds and opens the files of a volume set one at a time, as the segments of a stream.
 * `openVolume` makes a volume current once `loadSplitSegment` has found it by its known name, in
 * the current folder, or in one that the listener names. The folder that served last is where the
 * next volume is looked for first. The number of segments grows as volumes are opened.
 */
#include "formats/readonly/VolumeStream.h"

#include "engine/ArchiveProgress.h"
#include "fs/FileSystem.h"

#include <Arcavel/VXArchiveItem.h>
#include <Arcavel/VXFileName.h>

#include <algorithm>

VolumeStream::VolumeStream(VXArchiveContext* context, VXCSTR fileName)
{
    VX_RAISE_IF(!fileName, VX_E_INVALID_PARAMETER, "!name");
    m_flags = FLAG_SEARCH_LAST;
    // Only a context with a split listener is taken on; without one, a missing volume is simply
    // not found.
    if (context && context->getSplitListener())
        specifyContext(context);

    g_pFileSystem->getFullPath(m_streamName, fileName);
    m_firstName = vxFileNameFindName(m_streamName);
    m_folder = m_streamName;
    // The folder keeps its closing slash, as `askForFolder` also ensures for an answer, so that a
    // name can follow directly.
    m_folder.truncate(m_streamName.length() - m_firstName.length());
}

VXString VolumeStream::stem(std::initializer_list<VXCSTR> extensions) const
{
    VXString name = m_firstName;
    const VXUINT32 dot = name.lastIndexOf(L'.');
    const auto isExtension = [&](VXCSTR text) { return VXString::compareIgnoreCase(name.str() + dot, text) == 0; };
    if (dot != VX_NPOS && std::ranges::any_of(extensions, isExtension))
        name.truncate(dot);
    return name;
}

VXString VolumeStream::padded(VXUINT64 number, std::size_t digits)
{
    const std::wstring text = std::to_wstring(number);
    // 7 in two digits gives "07", while 123 stays "123": the minimum keeps the count of zeros from
    // wrapping below 0.
    return VXString(std::wstring(digits - std::min(digits, text.size()), L'0') + text);
}

bool VolumeStream::openVolume(VXUINT32 segment, bool mayAsk)
{
    if (segment == VX_SEEK_SEGMENT_CURRENT)
        segment = m_segment;
    if (segment == m_segment && isOpen())
        return true;

    const VXStreamPtr volume = loadSplitSegment(segment, mayAsk);
    if (!volume)
        return false;
    // Nothing is changed until the new volume is open, so after a failure the earlier one is still
    // current.
    onVolumeOpened(segment, volume);
    setSourceStream(volume);
    m_segment = segment;
    m_segmentCount = std::max(m_segmentCount, segment + 1);
    return true;
}

VXStreamPtr VolumeStream::loadSplitSegment(VXUINT32 segment, bool mayAsk)
{
    // A volume opened before is tried first where it was found then, which may be another folder
    // than the present one.
    if (const VXCSTR known = getSegmentName(segment)) {
        if (VXStreamPtr volume = openFile(nullptr, known, nullptr))
            return volume;
    }

    const VXString name = segment == 0 ? m_firstName : volumeName(segment);
    VXString folder = m_folder;
    // Asks again after each folder that lacks the volume, until it is found or the listener
    // declines. With `mayAsk` false there is one attempt.
    do {
        if (VXStreamPtr volume = openFile(folder, name, nullptr)) {
            setSegmentName(segment, m_fileName);
            m_folder = folder;
            return volume;
        }
    } while (mayAsk && askForFolder(segment, folder));
    return {};
}

bool VolumeStream::askForFolder(VXUINT32 segment, VXString& folder) const
{
    VXSplitArchiveListener* const listener = getListener();
    if (!listener || vxCheckAbort(listener->onNeedDirectory(segment, false, nameToAskFor(segment), folder)) != VX_S_OK)
        return false;
    if (!folder.isEmpty() && !folder.endsWith(L'/'))
        folder += L'/';
    return true;
}

void vxSeekToNextVolume(VXStream* archive)
{
    const VXUINT32 next = archive->getSegment() + 1;
    archive->seek(0, VX_SEEK_DIR_BEGIN, next);
    // Success is judged by the segment that the stream reports afterwards, not by the result of
    // `seek`.
    VX_RAISE_IF(archive->getSegment() != next, VX_E_STREAM_SEGMENT_NOT_FOUND);
}

void vxSeekToItem(VXStream* archive, const VXArchiveItem& item)
{
    archive->seek(static_cast<VXINT64>(item.getStreamOffset(VX_ITEM_POSITION_DATA)), VX_SEEK_DIR_BEGIN,
                  item.getStreamSegment(VX_ITEM_POSITION_DATA));
}
