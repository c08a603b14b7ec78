#pragma once

#include <Arcavel/VXPersistMemory.h>

/// Compression methods, numbered as in ZIP headers.
enum VX_COMPRESS_METHOD : VXINT32 {
    VX_COMPRESS_METHOD_STORE = 0,
    VX_COMPRESS_METHOD_SHRINK = 1,
    VX_COMPRESS_METHOD_REDUCE1 = 2,
    VX_COMPRESS_METHOD_REDUCE2 = 3,
    VX_COMPRESS_METHOD_REDUCE3 = 4,
    VX_COMPRESS_METHOD_REDUCE4 = 5,
    VX_COMPRESS_METHOD_IMPLODE = 6,
    VX_COMPRESS_METHOD_TOKENIZE = 7,
    VX_COMPRESS_METHOD_DEFLATE = 8,
    VX_COMPRESS_METHOD_DEFLATE64 = 9,
    VX_COMPRESS_METHOD_BXL_IMPLODE = 10,
    VX_COMPRESS_METHOD_BZIP2 = 12,
    VX_COMPRESS_METHOD_LZMA = 14,
    VX_COMPRESS_METHOD_CMPSC = 16,
    VX_COMPRESS_METHOD_WAVPACK = 97,
    VX_COMPRESS_METHOD_PPMD = 98,
    VX_COMPRESS_METHOD_LZW = 0x10000, ///< UNIX compress, which has no ZIP number.
};

/// @name What the engine can do with a method
/// @{
inline constexpr VXUINT32 VX_COMPRESS_CAN_COMPRESS = 0x1;
inline constexpr VXUINT32 VX_COMPRESS_CAN_EXTRACT = 0x2;
inline constexpr VXUINT32 VX_COMPRESS_CAN_STREAM_COMPRESS = 0x4; ///< Even data of unknown length.
inline constexpr VXUINT32 VX_COMPRESS_CAN_STREAM_EXTRACT = 0x8;
/// @}

/// A compression method with its level and options: a small value, copied freely.
///
/// What the level means depends on the method, and 0 always asks for the default:
/// - Deflate and Deflate64: 1 to 9, default 5;
/// - BZIP2: the block size in 100,000 bytes, 1 to 9, default 9;
/// - the two implodes: a dictionary of 1024, 2048 or (default) 4096 bytes;
/// - PPMd: the model order, 2 to 16, default 16. Its options are the model's size in MiB, at most 256.
///
/// Values out of range are brought into range, never refused.
class VXCompressMethod final : public VXPersistMemory {
public:
    /// Deflate at its default level.
    VXCompressMethod() : VXCompressMethod(VX_COMPRESS_METHOD_DEFLATE) {}
    explicit VXCompressMethod(VX_COMPRESS_METHOD method, VXUINT16 level = 0, VXUINT16 options = 0);

    VX_COMPRESS_METHOD getMethodID() const { return static_cast<VX_COMPRESS_METHOD>(m_method); }
    /// Also stores the level and the options through the pointers that are not null.
    VX_COMPRESS_METHOD getMethodID(VXUINT16* level, VXUINT16* options) const;
    /// Changes the method alone: the stored level and options are read by the new method's rules.
    void setMethodID(VX_COMPRESS_METHOD method) { m_method = static_cast<VXBYTE>(method); }
    VXUINT16 getLevel() const;
    void setLevel(VXUINT16 level);
    VXUINT16 getOptions() const;
    void setOptions(VXUINT16 options);
    void setMethod(VX_COMPRESS_METHOD method, VXUINT16 level, VXUINT16 options);

    VXCSTR getName() const { return getName(getMethodID()); }
    VXUINT16 getVersion() const { return getVersion(getMethodID()); }
    VXUINT32 getCapabilities() const { return getCapabilities(getMethodID()); }

    /// The name shown to users; "Unknown" for a number that has none.
    static VXCSTR getName(VX_COMPRESS_METHOD method);
    /// The ZIP version needed to extract, as major * 10 + minor.
    static VXUINT16 getVersion(VX_COMPRESS_METHOD method);
    /// `VX_COMPRESS_CAN_*` bits.
    static VXUINT32 getCapabilities(VX_COMPRESS_METHOD method);

    bool operator==(const VXCompressMethod& other) const;

    VXUINT32 sizeMax(VXUINT32 flags) const override;
    VXUINT32 load(const void* pv, VXUINT32 cbSize, VXUINT32 flags) override;
    VXUINT32 save(void* pv, VXUINT32 cbSize, VXUINT32 flags) const override;

private:
    VXBYTE m_method = 0;
    VXBYTE m_level = 0;
    VXBYTE m_options = 0;
};
