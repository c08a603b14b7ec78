#pragma once

#include "formats/rar/RarEntry.h"

#include <Arcavel/VXStream.h>

/// One block of a volume: a header, and the data behind it.
struct RarBlock {
    enum class Kind {
        volumeStart,
        entry,
        volumeEnd,
        encryption, ///< The headers from here on are encrypted.
        other,
    };

    Kind kind = Kind::other;
    VXUINT64 dataSize = 0;
    bool hasOldVolumeNames = false; ///< Of `volumeStart`.
    bool hasNextVolume = false;     ///< Of `volumeEnd`.
    RarEntry entry;
};

/// One generation of the RAR format: how its headers are read, and how the few that the decoder needs are written.
struct RarFormat {
    std::string_view signature;
    /// Whether a volume may end without a block that says so.
    bool mayLackEnd;

    /// Leaves the stream at the block's data. Raises `VX_E_RAR_HEADER` for a header that is damaged or cut short, but
    /// for the header of a named file that reads whole and fails only its CRC, which marks the entry instead.
    RarBlock (*readBlock)(VXStream* volume);

    /// What follows the signature of a one-volume archive.
    VXBuffer (*writeStart)(bool solid);
    /// The header of a nameless regular file with all the data of `entry`.
    VXBuffer (*writeEntry)(const RarEntry& entry, bool solid);
    VXBuffer (*writeEnd)();
};

/// As written up to version 4.
extern const RarFormat g_rar4;
extern const RarFormat g_rar5;
