// ZipMultiStream: making the segments of a set.

#include "core/ScopeExit.h"
#include "zip/read/CheckFormat.h"
#include "zip/read/ZipMultiStream.h"
#include "zip/records/ZipFormat.h"

#include <Arcavel/ByteReader.h>
#include <Arcavel/ByteWriter.h>
#include <Arcavel/VXArchiveContext.h>
#include <Arcavel/VXFileStream.h>

#include <array>
#include <sys/stat.h>

namespace {

void moveAcrossFileSystems(VXFileSystem& fileSystem, VXCSTR from, VXCSTR to)
{
    const VXStreamPtr source = vxCreateFileStream(from, VX_OPEN_FOR_READ, VX_SHARE_READ, VX_OPEN_EXISTING);
    const VXStreamPtr target = vxCreateFileStream(to, VX_OPEN_FOR_WRITE, VX_SHARE_NONE, VX_CREATE_NEW);
    ScopeExit removePartialCopy([&] { fileSystem.deleteFile(to); });
    source->copyTo(target);
    target->close();
    removePartialCopy.dismiss();
    fileSystem.deleteFile(from);
}

/// A folder on a full disk takes an empty file, but no segment.
bool hasSomeRoom(VXStream& file)
{
    constexpr VXUINT32 kLeastRoom = 16384;
    return file.reserve(kLeastRoom) && file.setSize(0);
}

} // namespace

void ZipMultiStream::close()
{
    if (closeSourceStream() && hasFlag(FLAG_CREATE))
        applyStat(m_fileName, m_segment <= 1);
}

VXUINT32 ZipMultiStream::deleteFiles()
{
    setSourceStream(nullptr);
    if (hasFlag(FLAG_SFX)) {
        // A name that could not be created is someone else's file.
        if (m_fileName == getSegmentName(m_segment))
            m_fileSystem->deleteFile(m_fileName);
        return VX_S_OK;
    }
    for (VXUINT32 segment = 0; segment < m_segmentCount; ++segment) {
        if (const VXCSTR name = getSegmentName(segment); !vxView(name).empty())
            m_fileSystem->deleteFile(name);
    }
    m_segmentCount = 1;
    clearSegmentNames();
    return VX_S_OK;
}

void ZipMultiStream::finishSegment(VXUINT32 next)
{
    if (next == 1 && getSourceStream())
        adjustSpanSignature();
    closeSourceStream();
}

/// The marker at the start said that the archive might stay in one piece.
void ZipMultiStream::adjustSpanSignature()
{
    const VXStreamPtr first = getSourceStream();
    std::array<VXBYTE, 64> head;
    first->seek(0, VX_SEEK_DIR_BEGIN);
    if (vxReadFully(first, head.data(), head.size()) < head.size())
        return;

    for (ByteReader rest(head); !rest.atEnd(); rest.skip(1)) {
        if (!rest.startsWith(ZIP_TEMP_SPAN_SIG))
            continue;
        VXBuffer marker;
        ByteWriter(marker).u32le(ZIP_SPAN_SIG);
        first->seek(rest.position(), VX_SEEK_DIR_BEGIN);
        vxWriteFully(first, marker);
        return;
    }
}

void ZipMultiStream::giveFinalName(VXUINT32 segment)
{
    if (segment == 0 && hasFlag(FLAG_SFX))
        return applyStat(m_fileName, true);

    const VXString finalName = m_folder + m_baseName + segmentEnding(segment);
    m_fileSystem->deleteFile(finalName);
    if (!m_fileSystem->moveFile(m_fileName, finalName))
        moveAcrossFileSystems(*m_fileSystem, m_fileName, finalName);
    setSegmentName(segment, finalName);
    applyStat(finalName, false);
}

void ZipMultiStream::applyStat(VXCSTR fileName, bool executable)
{
    if (!hasFlag(FLAG_USE_STAT))
        return;
    if (!executable && hasFlag(FLAG_SFX) && m_stat.has(VX_STAT_ATTRIBUTES))
        m_stat.setAttributes(m_stat.getAttributes() & ~vxAttributesOfMode(S_IXUSR | S_IXGRP | S_IXOTH));
    m_fileSystem->setFileStat(fileName, m_stat, 0);
}

VXStreamPtr ZipMultiStream::createFile()
{
    VXUINT32 status = VX_S_OK;
    return vxCreateFileStream(m_fileName, VX_OPEN_FOR_READ_WRITE, VX_SHARE_NONE, VX_CREATE_NEW | VX_CREATE_PATH,
                              &status, hasFlag(FLAG_USE_STAT) ? &m_stat : nullptr);
}

VXStreamPtr ZipMultiStream::createSplitSegment(VXUINT32 segment)
{
    finishSegment(segment);
    if (segment > 0)
        giveFinalName(segment - 1);

    // Nobody knows yet whether this segment is the last, so it starts under the last one's name.
    const VXString name = !hasFlag(FLAG_SFX) ? m_leafName : m_baseName + (segment == 0 ? L".exe" : L".zip");
    VXString folder = m_folder;
    do {
        m_fileName = folder + name;
        const VXStreamPtr file = createFile();
        if (!file)
            continue;
        ScopeExit removeUnusable([this] { m_fileSystem->deleteFile(m_fileName); });
        if (hasSomeRoom(*file)) {
            removeUnusable.dismiss();
            setSegmentName(segment, m_fileName);
            return file;
        }
    } while (askForFolder(segment, false, folder));
    return nullptr;
}

VXStreamPtr ZipMultiStream::createSpanSegment(VXUINT32 segment)
{
    VX_RAISE_IF(m_fileSystem->getDriveType(m_folder) != VX_DRIVE_REMOVABLE, VX_E_INVALID_PARAMETER,
                "type != VX_DRIVE_REMOVABLE");
    VXStat previous(nullptr, VX_STAT_NONE);
    if (segment > 0) {
        finishSegment(segment);
        if (segment == 1)
            m_fileSystem->setVolumeLabel(m_folder, volumeLabel(0));
        applyStat(m_fileName, true);
        m_fileSystem->getFileStat(previous, m_fileName);
    }

    const CheckFormat check(*m_fileSystem, m_pContext, getListener(), m_pArchive,
                            m_pOptions ? m_pOptions->getFormatOption() : VX_DISK_FMT_NONE);
    // The volume that is still in the drive is not checked: while it holds the previous segment, the name is taken.
    bool isFresh = segment == 0;
    for (VXString folder = m_folder;; moveToFolder(folder), isFresh = true) {
        if (!isFresh || check.doCheck(m_folder, m_fileName, m_overwriteAll, previous.getModifyDate())) {
            if (isFresh)
                m_fileSystem->deleteFile(m_fileName);
            if (VXStreamPtr file = createFile()) {
                if (segment > 0)
                    m_fileSystem->setVolumeLabel(m_folder, volumeLabel(segment));
                return file;
            }
        }
        if (!askForFolder(segment, true, folder))
            return nullptr;
    }
}
