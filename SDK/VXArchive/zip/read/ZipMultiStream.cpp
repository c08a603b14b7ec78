// ZipMultiStream: what reading and writing have in common.

#include "zip/read/ZipMultiStream.h"

#include "fs/FileSystem.h"

#include <Arcavel/VXArchiveContext.h>
#include <Arcavel/VXFileName.h>

#include <cwchar>

namespace {

// Compares all that follows the last dot, so "set.z01" becomes "set", while "set.z02" and
// "set.zip.bak" stay whole.
VXString withoutSegmentExtension(const VXString& name)
{
    const VXUINT32 dot = name.lastIndexOf(L'.');
    for (const VXCSTR extension : {L".zip", L".exe", L".z01"}) {
        if (dot != VX_NPOS && VXString::compareIgnoreCase(name.str() + dot, extension) == 0)
            return VXString(name.view().substr(0, dot));
    }
    return name;
}

VXString folderOf(const VXString& path)
{
    // Without a slash, rfind gives the largest value and adding 1 wraps it to 0, so a bare file
    // name has an empty folder.
    return VXString(path.view().substr(0, path.view().rfind(L'/') + 1));
}

// Segments count from 0 but their names from 1, hence the added 1.
VXString numbered(VXCSTR format, VXUINT32 segment)
{
    VXCHAR text[32];
    std::swprintf(text, std::size(text), format, segment + 1);
    return text;
}

} // namespace

VXStreamPtr vxCreateZipVolumes(VXArchiveContext* context, VXCSTR fileName, const VXStat* stat, VXUINT64 segmentSize,
                               VXUINT16 mode, VXArchiveRootFolder* archive, VXArchiveOptions* options)
{
    return ZipMultiStream::create(context, fileName, stat, segmentSize, mode, archive, options);
}

VXPtr<ZipMultiStream> ZipMultiStream::create(VXArchiveContext* pContext, VXCSTR name, const VXStat* stat,
                                             VXUINT64 segmentSize, VXUINT16 flags, VXArchiveRootFolder* archive,
                                             VXArchiveOptions* options, VXFileSystem* fileSystem)
{
    VX_RAISE_IF(!pContext, VX_E_INVALID_PARAMETER);
    const auto stream = vxMake<ZipMultiStream>(name, fileSystem ? *fileSystem : *g_pFileSystem);
    stream->m_segmentSize = segmentSize;
    // The flag follows `stat` alone, whatever the caller passed, so m_stat is used only where it
    // was filled.
    stream->m_flags = stat ? flags | FLAG_USE_STAT : flags & ~FLAG_USE_STAT;
    if (stat)
        stream->m_stat = *stat;
    if (const auto listener = pContext->getSplitListener())
        stream->setListener(listener);
    stream->setContext(pContext, archive);
    stream->m_pOptions = options;
    return stream;
}

ZipMultiStream::ZipMultiStream(VXCSTR name, VXFileSystem& fileSystem) : m_fileSystem(&fileSystem)
{
    // For "/d/set.zip" the folder is "/d/", the leaf name "set.zip" and the base name "set"; the
    // names of all segments are built from these.
    fileSystem.getFullPath(m_streamName, name);
    m_fileName = m_streamName;
    m_folder = folderOf(m_streamName);
    m_leafName = VXString(m_streamName.view().substr(m_folder.length()));
    m_baseName = withoutSegmentExtension(m_leafName);
}

ZipMultiStream::~ZipMultiStream() = default;

void ZipMultiStream::setContext(VXArchiveContext* context, VXArchiveRootFolder* archive)
{
    m_pContext = context;
    m_pArchive = archive;
}

VXBOOL ZipMultiStream::openSegment(VXUINT32 segment)
{
    if (segment == VX_SEEK_SEGMENT_CURRENT)
        segment = m_segment;
    if (segment == m_segment && getSourceStream())
        return true;

    VXStreamPtr file;
    if (!hasFlag(FLAG_CREATE))
        file = hasFlag(FLAG_SPAN) ? loadSpanSegment(segment) : loadSplitSegment(segment);
    else if (!isWritten(segment)) // A finished segment is never made again.
        file = hasFlag(FLAG_SPAN) ? createSpanSegment(segment) : createSplitSegment(segment);
    if (!file)
        return false;

    // Stream and number change together, and only once a file is in hand. The marker for the last
    // segment is no real number, so it must not raise the count.
    setSourceStream(file);
    m_segment = segment;
    if (segment != VX_SEEK_SEGMENT_LAST)
        m_segmentCount = std::max(m_segmentCount, segment + 1);
    return true;
}

// The source's own clone only shows that it can be cloned and is dropped; the twin opens the file
// again by itself.
VXStreamPtr ZipMultiStream::clone()
{
    if (hasFlag(FLAG_CREATE) || m_segmentCount != 1 || !openSegment(m_segment) || !getSourceStream()->clone())
        return nullptr;
    const auto twin = create(m_pContext, m_fileName, hasFlag(FLAG_USE_STAT) ? &m_stat : nullptr, m_segmentSize, m_flags,
                             m_pArchive, m_pOptions, m_fileSystem);
    // findSplitSegment tries a recorded name before those it works out, so the twin reads this
    // very file.
    twin->setSegmentName(0, m_fileName);
    return twin;
}

VXString ZipMultiStream::segmentEnding(VXUINT32 segment)
{
    return numbered(L".z%02u", segment);
}

VXString ZipMultiStream::volumeLabel(VXUINT32 segment)
{
    return numbered(L"VXBACK# %03u", segment);
}

// Names in the order in which they are tried. Segment 0 of "set.zip" gives "set.z01" and
// "set.zip.z01", then the same two with ".exe" if a self-extractor is possible; segment 99 gives
// ".z100" and then ".100".
std::vector<VXString> ZipMultiStream::numberedNames(VXUINT32 segment) const
{
    constexpr VXUINT32 kFirstWithThreeDigits = 99;
    std::vector<VXString> endings = {segmentEnding(segment)};
    if (segment >= kFirstWithThreeDigits)
        endings.push_back(numbered(L".%03u", segment));
    if (segment == 0 && m_sfx)
        endings.emplace_back(L".exe");

    std::vector<VXString> names;
    for (const VXString& ending : endings)
        names.insert(names.end(), {m_baseName + ending, m_leafName + ending});
    return names;
}

std::vector<VXString> ZipMultiStream::lastNames() const
{
    std::vector<VXString> names = {m_baseName + L".zip", m_leafName + L".zip"};
    // The file that was named goes before its namesakes, unless it is named as a first segment.
    const VXCSTR extension = m_leafName.c_str() + m_baseName.length();
    // What follows the base name is the extension that was cut off, or nothing. So "set.zip" and
    // "set.dat" are tried first, but "set.z01" and "set.exe" last.
    const bool namedAsLast = *extension == 0 || VXString::compareIgnoreCase(extension, L".zip") == 0;
    names.insert(namedAsLast ? names.begin() : names.end(), m_leafName);
    return names;
}

bool ZipMultiStream::exists(VXCSTR name) const
{
    VXStat stat;
    return m_fileSystem->getFileStat(stat, name);
}

bool ZipMultiStream::askForFolder(VXUINT32 segment, bool wantDisk, VXString& folder) const
{
    if (!getListener())
        return false;
    const VXUINT32 retVal = getListener()->onNeedDirectory(segment, wantDisk, m_leafName, folder);
    // An abort is raised and not returned as false, which callers take to mean that the segment is
    // not to be had.
    VX_RAISE_IF(retVal == VX_E_ABORT, VX_E_ABORT);
    if (retVal != VX_S_OK)
        return false;

    // The answer may name a file, such as "/m/set.z02", which stands for its folder "/m/". An
    // empty one becomes "./", as m_folder must end in a slash.
    VXStat answer;
    if (!folder.isEmpty() && m_fileSystem->getFileStat(answer, folder) && !answer.isFolder())
        folder = folderOf(folder);
    if (folder.isEmpty())
        folder = L".";
    if (!folder.endsWith(L'/'))
        folder += L'/';
    return true;
}

bool ZipMultiStream::askForExistingFolder(VXUINT32 segment, VXString& folder) const
{
    // Asks again until the folder exists; only a refusal or an abort by the listener ends this.
    while (askForFolder(segment, false, folder)) {
        if (exists(folder))
            return true;
    }
    return false;
}

void ZipMultiStream::moveToFolder(const VXString& folder)
{
    // Folder and full name change together, since openFile is given m_fileName where a set is
    // spanned.
    m_folder = folder;
    m_fileName = m_folder + m_leafName;
}
