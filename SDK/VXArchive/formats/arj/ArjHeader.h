#pragma once

#include <Arcavel/VXStream.h>

#include <optional>
#include <string>

/// The header of a volume or of one part of an entry; the two have the same fields.
struct ArjHeader {
    enum Flag : VXBYTE {
        kEncrypted = 0x01,
        kAnsiName = 0x02,
        kContinuesLater = 0x04, ///< The entry, or the archive, goes on in the next volume.
        kContinuation = 0x08,   ///< The entry began in an earlier volume.
    };
    enum Method : VXBYTE {
        kStored = 0,
        kLastHuffman = 3,
        kFast = 4
    };
    enum FileType : VXBYTE {
        kText = 1,
        kFolder = 3,
        kVolumeLabel = 4,
        kChapterLabel = 5
    };

    /// Where the first header begins, which a program may precede. Reads from the start of the volume.
    static std::optional<VXUINT64> find(VXStream* archive);
    /// Reads a header and leaves the stream behind it. Nothing for the mark that ends a volume; raises
    /// `VX_E_ARJ_HEADER` for anything else that is no sound header, except for one that parses but fails its CRC:
    /// that one is read, and `isDamaged` says so.
    static std::optional<ArjHeader> read(VXStream* archive);
    /// Moves on to the next volume and reads its own header.
    static ArjHeader readNextVolume(VXStream* archive);
    /// Reads the header of this entry's next part, which must come first in a volume.
    ArjHeader readContinuation(VXStream* archive) const;

    bool has(Flag flag) const { return (flags & flag) != 0; }
    bool isLink() const { return !linkTarget.empty(); }

    bool madeOnUnix = false;
    /// The header's CRC does not match: any of its values, the sizes included, may be wrong.
    bool isDamaged = false;
    VXBYTE flags = 0;
    VXBYTE method = 0;
    VXBYTE fileType = 0;
    VXUINT32 timeStamp = 0; ///< Seconds since 1970 when made on UNIX, else an MS-DOS date and time.
    VXUINT32 compressSize = 0;
    VXUINT32 size = 0;
    VXUINT32 crc = 0;
    VXUINT16 mode = 0; ///< Permissions in the low 12 bits when made on UNIX, else MS-DOS attributes.
    /// Of an entry, the last chapter that holds it; of an archive, the chapter that it has come to. 0 without chapters.
    VXBYTE lastChapter = 0;
    std::string name;
    /// Of an entry that UNIX writers record as a link: what it links to, in the archive for a hard link.
    std::string linkTarget;
    bool isHardLink = false;
};
