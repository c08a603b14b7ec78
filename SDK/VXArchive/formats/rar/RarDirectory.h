#pragma once

#include "formats/rar/RarFormat.h"

/// Walks the headers of a RAR archive through all its volumes, which are the segments of a stream.
///
/// Damage raises `VX_E_RAR_HEADER`, a missing volume `VX_E_STREAM_SEGMENT_NOT_FOUND`, and encrypted headers what
/// `vxRefuseEncryptedRar` does.
class RarDirectory {
public:
    /// Reads the first volume's own header, which a program may precede.
    explicit RarDirectory(VXStream* volumes);

    const RarFormat& format() const { return *m_format; }
    bool hasOldVolumeNames() const { return m_hasOldVolumeNames; }

    /// The next entry, with its parts joined; nothing after the last, or after one whose header is damaged.
    std::optional<RarEntry> next();

private:
    void enterVolume();
    void skipSignature();
    RarBlock readBlock();
    /// With `mustGoOn` the end of a volume leads to the next, whatever it says.
    std::optional<RarEntry> nextPart(bool mustGoOn);

    VXStream* m_volumes;
    const RarFormat* m_format = nullptr;
    bool m_hasOldVolumeNames = false;
    VXUINT64 m_volumeSize = 0;
    VXUINT64 m_nextBlock = 0;
    bool m_metDamage = false;
};

/// Nothing here can decrypt RAR, so no password is asked for.
[[noreturn]] void vxRefuseEncryptedRar();
