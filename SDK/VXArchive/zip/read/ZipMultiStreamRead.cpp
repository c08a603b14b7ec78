// ZipMultiStream: finding the segments of a set.

#include "fs/FileSystem.h"
#include "zip/read/ZipMultiStream.h"
#include "zip/records/ZipCentralDirEnd.h"

#include <algorithm>

bool ZipMultiStream::loadCentralDirEnd(ZipCentralDirEnd& end)
{
    // No file at all counts as one without end records, so a failed open leads on to the next name
    // or folder.
    const auto holdsEnd = [](VXStream* file) { return file && ZipCentralDirEnd::find(file, nullptr, nullptr); };
    VXStreamPtr file = openFile(m_streamName, nullptr, nullptr);
    // The named file may be an earlier segment.
    while (!holdsEnd(file) && !holdsEnd(file = openAny(m_folder, lastNames()))) {
        VXString folder = m_folder;
        if (!askForExistingFolder(VX_SEEK_SEGMENT_LAST, folder))
            return false;
        moveToFolder(folder);
    }

    // The file's number is not known before the records are read, and their locator may name an earlier segment.
    const VXString lastName = m_fileName;
    setSourceStream(file);
    m_segment = NO_SEGMENT;
    m_segmentCount = NO_SEGMENT;
    // Records that lie in an entry's data are not the archive's, which then has none.
    const bool loaded = end.read(this, true);

    // Reading the records may have opened another segment, so the file that holds them is put
    // back, and its name with it.
    setSourceStream(file);
    m_fileName = lastName;
    if (loaded)
        loadCentral(end.getSegment());
    return loaded;
}

void ZipMultiStream::loadCentral(VXUINT32 lastSegment)
{
    // The number comes from the archive. Values from this marker on have a meaning of their own in
    // seeks, so they are refused before one becomes the current segment.
    VX_RAISE_IF(lastSegment >= VX_SEEK_SEGMENT_CURRENT, VX_E_ZIP_CENTRAL_END);
    m_segment = lastSegment;
    m_segmentCount = lastSegment + 1;
    // Names noted while the number was unknown may stand under a wrong one, so only the last
    // segment's is kept.
    clearSegmentNames();
    setSegmentName(lastSegment, m_fileName);

    // The label stays empty unless a set of several segments lies on a removable drive, and then
    // never matches. A last segment 2 needs "VXBACK# 003" to count as spanned.
    VXString label;
    if (lastSegment != 0 && m_fileSystem->getDriveType(m_folder) == VX_DRIVE_REMOVABLE)
        m_fileSystem->getVolumeLabel(label, m_folder);
    m_flags = label == volumeLabel(lastSegment) ? m_flags | FLAG_SPAN : m_flags & ~FLAG_SPAN;
}

bool ZipMultiStream::isLastSegment(VXUINT32 segment) const
{
    // While the last segment is still being searched for, the count covers only what has been
    // found, so no number can be told to be the last.
    return segment == VX_SEEK_SEGMENT_LAST || (!hasFlag(FLAG_SEARCH_LAST) && segment == m_segmentCount - 1);
}

VXStreamPtr ZipMultiStream::openAny(const VXString& folder, const std::vector<VXString>& names)
{
    for (const VXString& name : names) {
        if (VXStreamPtr file = openFile(folder, name, nullptr))
            return file;
    }
    return nullptr;
}

// Tries the recorded name, then the names that fit the number. While the count is unknown, a file
// under a last segment's name ends the search and settles the count.
VXStreamPtr ZipMultiStream::findSplitSegment(VXUINT32 segment, const VXString& folder)
{
    const bool countIsKnown = !hasFlag(FLAG_SEARCH_LAST);
    const VXCSTR known = getSegmentName(segment == VX_SEEK_SEGMENT_LAST && countIsKnown ? m_segmentCount - 1 : segment);
    if (VXStreamPtr file = vxView(known).empty() ? nullptr : openFile(known, nullptr, nullptr))
        return file;
    if (isLastSegment(segment))
        return openAny(folder, lastNames());

    VXStreamPtr file = openAny(folder, numberedNames(segment));
    if (file || countIsKnown)
        return file;

    // A self-extractor that stands alone passes for a first segment, and then for the last.
    file = openAny(folder, lastNames());
    // A lone "set.exe" is found as segment 0, and again when segment 1 is asked for. The count
    // then becomes 1 and nothing is returned; a new file found for segment 2 makes it 3.
    const bool isFirstAgain = file && segment > 0 && m_fileName == getSegmentName(0);
    if (file) {
        m_segmentCount = isFirstAgain ? segment : segment + 1;
        m_flags &= ~FLAG_SEARCH_LAST;
    }
    return isFirstAgain ? nullptr : file;
}

VXStreamPtr ZipMultiStream::loadSplitSegment(VXUINT32 segment)
{
    // Checked again after each search, because findSplitSegment may have just settled the count;
    // the listener is then not asked for a segment beyond the end.
    const auto mayExist = [&] {
        return segment == VX_SEEK_SEGMENT_LAST || hasFlag(FLAG_SEARCH_LAST) || segment < m_segmentCount;
    };
    const VXString currentName = m_fileName;
    for (VXString folder = m_folder; mayExist();) {
        if (VXStreamPtr file = findSplitSegment(segment, folder)) {
            setSegmentName(segment, m_fileName);
            // The folder that held this segment is where the search for the next one starts.
            m_folder = folder;
            return file;
        }
        if (mayExist() && !askForExistingFolder(isLastSegment(segment) ? VX_SEEK_SEGMENT_LAST : segment, folder))
            break;
    }
    // After a failure the count stands as it is, and the name goes back to that of the segment
    // still open.
    m_flags &= ~FLAG_SEARCH_LAST;
    m_fileName = currentName;
    return nullptr;
}

VXStreamPtr ZipMultiStream::loadSpanSegment(VXUINT32 segment)
{
    const VXString expected = volumeLabel(segment == VX_SEEK_SEGMENT_LAST ? m_segmentCount - 1 : segment);
    // All volumes may share one folder, so the label tells them apart. Each round reads it anew
    // after the listener's answer, until the file opens or the listener refuses.
    for (VXString folder = m_folder;; moveToFolder(folder)) {
        VXString label;
        m_fileSystem->getVolumeLabel(label, m_folder);
        // A set of one volume leaves the label alone.
        const bool anyLabel = m_segmentCount <= 1 && segment <= m_segmentCount;
        if (anyLabel || label.compareToIgnoreCase(expected) == 0) {
            if (VXStreamPtr file = openFile(m_fileName, nullptr, nullptr))
                return file;
        }
        if (!askForFolder(isLastSegment(segment) ? VX_SEEK_SEGMENT_LAST : segment, false, folder))
            return nullptr;
    }
}

bool ZipMultiStream::mayRead(const VXFileIdentity& file) const
{
    // Compares identities and follows links, so the file is recognised under another path too.
    const auto isFile = [&](const VXString& name) {
        return FileSystem::getFileIdentity(m_folder + name, FileSystem::Links::follow) == file;
    };
    const auto isThere = [&](const VXString& name) { return exists(m_folder + name); };

    // A damaged set may lack some segments.
    constexpr VXUINT32 kLongestGap = 32;
    bool isSet = false;
    // Each name found resets the gap. After "set.z02" a "set.z30" is still reached, but a
    // "set.z40" is not, as 32 missing numbers in a row end the search.
    for (VXUINT32 segment = 0, gap = 0; gap < kLongestGap; ++segment) {
        const std::vector<VXString> names = numberedNames(segment);
        if (std::ranges::any_of(names, isFile))
            return true;
        gap = std::ranges::any_of(names, isThere) ? 0 : gap + 1;
        isSet = isSet || gap == 0;
    }
    // Without a numbered segment the archive stands alone, and its namesakes are not part of it.
    return isSet ? std::ranges::any_of(lastNames(), isFile) : isFile(m_leafName);
}
