#pragma once

#include <Arcavel/VXTypes.h>

#include <array>
#include <optional>
#include <string_view>

inline constexpr VXUINT32 TAR_BLOCK_SIZE = 512;

/// How many zero bytes fill data of this size up to whole blocks.
constexpr VXUINT32 vxTarPadding(VXUINT64 size)
{
    return static_cast<VXUINT32>(-size % TAR_BLOCK_SIZE);
}

enum TarTypeFlag : char {
    TAR_OLD_FILE = '\0',
    TAR_FILE = '0',
    TAR_HARD_LINK = '1',
    TAR_SYMBOLIC_LINK = '2',
    TAR_CHARACTER_DEVICE = '3',
    TAR_BLOCK_DEVICE = '4',
    TAR_DIRECTORY = '5',
    TAR_FIFO = '6',
    TAR_SOLARIS_ACL = 'A',
    TAR_SOLARIS_ATTRIBUTES = 'E',
    TAR_GNU_LONG_LINK = 'K',
    TAR_GNU_LONG_NAME = 'L',
    TAR_GNU_CONTINUED = 'M',
    TAR_GNU_RENAMES = 'N',
    TAR_GNU_SPARSE = 'S',
    TAR_GNU_VOLUME_LABEL = 'V',
    TAR_PAX_GLOBAL_RECORDS = 'g',
    TAR_PAX_RECORDS_OLD = 'X',
    TAR_PAX_RECORDS = 'x',
};

/// One header block, read and written by field.
class TarBlock {
public:
    struct Field {
        VXUINT32 offset;
        VXUINT32 width;
    };

    static constexpr Field kName{0, 100};
    static constexpr Field kMode{100, 8};
    static constexpr Field kUserId{108, 8};
    static constexpr Field kGroupId{116, 8};
    static constexpr Field kSize{124, 12};
    static constexpr Field kTime{136, 12};
    static constexpr Field kCheckSum{148, 8};
    static constexpr Field kTypeFlag{156, 1};
    static constexpr Field kLinkName{157, 100};
    static constexpr Field kMagic{257, 8};
    static constexpr Field kUserName{265, 32};
    static constexpr Field kGroupName{297, 32};
    static constexpr Field kDeviceMajor{329, 8};
    static constexpr Field kDeviceMinor{337, 8};
    static constexpr Field kPrefix{345, 155};
    /// Whether a block with more of a sparse file's map follows: in its header, and in each such block.
    static constexpr Field kSparseHeaderGoesOn{482, 1};
    static constexpr Field kSparseMapGoesOn{504, 1};

    static constexpr std::string_view kUstarMagic = "ustar";
    static constexpr std::string_view kGnuMagic = "ustar  ";
    /// The name of the records that carry a long name or link target.
    static constexpr std::string_view kGnuLongLinkName = "././@LongLink";

    /// The largest number that fits a field together with its terminator.
    static constexpr VXUINT64 maxOctal(Field field) { return (VXUINT64{1} << 3 * (field.width - 1)) - 1; }

    VXMutableBytes bytes() { return m_bytes; }
    bool isZero() const { return m_bytes == decltype(m_bytes){}; }

    /// Up to the first zero byte.
    std::string_view text(Field field) const;
    /// Octal, or in base 256. Nothing when it is neither, or beyond 63 bits.
    std::optional<VXUINT64> number(Field field) const;
    /// As `number`, and also negative in base 256, as GNU tar stores a time before 1970.
    std::optional<VXINT64> signedNumber(Field field) const;
    /// Some writers leave a field that they have no value for all blanks.
    bool isBlank(Field field) const;
    TarTypeFlag typeFlag() const { return static_cast<TarTypeFlag>(m_bytes[kTypeFlag.offset]); }
    /// Some old writers summed signed bytes.
    bool hasValidCheckSum() const;

    /// Takes as much as fits.
    void setText(Field field, std::string_view text);
    /// The digits, right-aligned and filled up with zeros, leave the last byte as a terminator unless they need it.
    void setOctal(Field field, VXUINT64 value);
    void setBase256(Field field, VXUINT64 value);
    /// Two's complement in base 256, as GNU tar writes a time before 1970.
    void setSignedBase256(Field field, VXINT64 value);
    void setTypeFlag(TarTypeFlag flag) { m_bytes[kTypeFlag.offset] = flag; }
    /// Comes last, when the magic too is set.
    void setCheckSum();

private:
    VXBytes bytesOf(Field field) const { return VXBytes(m_bytes).subspan(field.offset, field.width); }
    VXMutableBytes bytesOf(Field field) { return bytes().subspan(field.offset, field.width); }
    template <class Byte>
    VXINT64 sum() const;

    std::array<VXBYTE, TAR_BLOCK_SIZE> m_bytes{};
};
