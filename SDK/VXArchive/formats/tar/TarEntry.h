#pragma once

#include <Arcavel/VXArchiveType.h>
#include <Arcavel/VXBuffer.h>

#include <map>
#include <optional>
#include <string>

class VXStream;

/// What a tar archive says about one entry, in its header and the extension records before that. Texts are bytes.
struct TarEntry {
    std::string name;       ///< That of a folder ends in "/".
    std::string linkTarget; ///< With the mode of a regular file, it makes a hard link.
    std::string userName;
    std::string groupName;
    VXUINT32 mode = 0; ///< With the file type.
    VXUINT32 userId = 0;
    VXUINT32 groupId = 0;
    VXUINT32 deviceMajor = 0;
    VXUINT32 deviceMinor = 0;
    VXUINT64 size = 0;       ///< Of the file. A hard link has none of its own: the data are its target's.
    VXUINT64 dataLength = 0; ///< Read: of the data that follow the header, which a hard link of pax may carry.
    /// Read: the size that the header of a hard link without pax records gives, whose data old tars do not write.
    VXUINT64 unclaimedLength = 0;
    VXINT64 time = 0;
    bool isVolumeLabel = false;
    bool isSparse = false;    ///< The data are the pieces of a file with holes, not the file.
    bool isContinued = false; ///< The data are the rest of a file begun on another volume.
};

/// The pax values that a global record sets for every entry after it, by key.
using TarGlobalValues = std::map<std::string, std::string, std::less<>>;

/// Reads the next entry up to its data. Nothing at the end of the archive; a damaged header raises. `globals` holds
/// what the records before it left; the caller keeps it from one entry to the next, and starts each pass empty.
std::optional<TarEntry> vxReadTarEntry(VXStream* stream, TarGlobalValues& globals);
/// As `vxReadTarEntry`, after damage: blocks are passed over up to the first that passes as a header, which may be a
/// record about the entry, and whose position is left in `header`. Nothing when the archive ends before.
std::optional<TarEntry> vxReadTarEntryAfterDamage(VXStream* stream, TarGlobalValues& globals, VXUINT64& header);

/// The blocks that go before the entry's data, for the ustar, GNU or pax dialect. `index` is the number of entries
/// before it. What the dialect cannot store raises `VX_E_TAR_FILE_SIZE` or `VX_E_TAR_ERROR`; only the time is clamped.
VXBuffer vxEncodeTarEntry(const TarEntry& entry, VX_ARCHIVE_TYPE dialect, VXUINT32 index);
