/*
 * Puts a removable volume through tests in a fixed order, any of which can end the check: label,
 * earlier segments, room, a trial write. The wipe comes last, so that a volume refused by a test
 * before it keeps its files. The listener hears of errors, but its answer to one counts only where
 * the label cannot be read.
 */
#include "zip/read/CheckFormat.h"

#include <Arcavel/VXFileStream.h>
#include <Arcavel/VXFileWipe.h>
#include <Arcavel/VXStat.h>

namespace {

constexpr VXUINT64 kLeastFreeSpace = 65536;
constexpr std::wstring_view kSpanLabelPrefix = L"VXBACK";

} // namespace

bool CheckFormat::doCheck(const VXString& root, VXCSTR path, bool& overwriteAll, VXDate previousDate) const
{
    if (m_fileSystem.getDriveType(root) != VX_DRIVE_REMOVABLE)
        return true;
    const std::optional<VXString> label = getVolumeName(root);
    // Skips every later test: without a format mode or a listener that answers `VX_S_OK`, the
    // volume is refused.
    if (!label)
        return m_mode == VX_DISK_FMT_FULL || m_mode == VX_DISK_FMT_QUICK || report(VX_SPLIT_ERROR_NEEDS_FORMAT);

    VXUINT64 freeSpace = 0;
    // Free space that cannot be read counts as none; 65535 bytes are too few, 65536 enough.
    bool isFull =
        m_mode == VX_DISK_FMT_NONE && (!m_fileSystem.getFreeSpace(root, freeSpace) || freeSpace < kLeastFreeSpace);
    if (label->compareToIgnoreCase(kSpanLabelPrefix.data(), kSpanLabelPrefix.size()) == 0) {
        if (VXStat old; m_fileSystem.getFileStat(old, path)) {
            // Overwriting this file would lose the segment before.
            if (old.getModifyDate() == previousDate)
                return refuse(VX_SPLIT_ERROR_VOLUME_USED);
            isFull = false; // The old segment makes way.
        }
        // A full volume is refused below, so nobody is asked about it.
        if (!overwriteAll && !isFull && (!m_listener || m_listener->askOverwrite(*label, overwriteAll) != VX_S_OK))
            return false;
    }

    if (isFull)
        return refuse(VX_SPLIT_ERROR_VOLUME_FULL);
    if (!isWritable(root))
        return refuse(VX_SPLIT_ERROR_WRITE_PROTECTED);
    if (m_mode == VX_DISK_FMT_WIPE && !vxFileWipe(m_context, m_archive, nullptr, root, VX_FILE_WIPE_NONE))
        return refuse(VX_SPLIT_ERROR_WIPE_FAILED);
    return true;
}

std::optional<VXString> CheckFormat::getVolumeName(VXCSTR root) const
{
    try {
        VXString label;
        m_fileSystem.getVolumeLabel(label, root);
        return label;
    } catch (const VXException&) {
        return std::nullopt;
    }
}

bool CheckFormat::isWritable(const VXString& root) const
{
    VXUINT32 status = VX_S_OK;
    // The temporary stream closes within this statement, which deletes the trial file.
    return vxCreateFileStream(root + L"albiuxwb.u1q", VX_OPEN_FOR_READ_WRITE, VX_SHARE_NONE, VX_CREATE_NEW, &status,
                              nullptr, VX_FILE_STREAM_DELETE_ON_CLOSE)
        .isValid();
}

bool CheckFormat::report(VX_SPLIT_ERROR error) const
{
    return m_listener && m_listener->onDisplayError(error) == VX_S_OK;
}

bool CheckFormat::refuse(VX_SPLIT_ERROR error) const
{
    report(error);
    return false;
}
