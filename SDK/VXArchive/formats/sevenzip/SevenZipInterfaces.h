#pragma once

// As much of the binary interface of the 7-Zip library as is used here. The order of the operations is fixed by the
// library, and so is the absence of virtual destructors. These must not move into an anonymous namespace: the compiler
// would then take the implementations that it can see for the only ones.

#include <Arcavel/VXTypes.h>

#include <array>

namespace sevenzip {

enum class Status : VXUINT32 {
    ok = 0,
    no = 1, ///< Not this format; or no password.
    noInterface = 0x80004002,
    abort = 0x80004004,
    fail = 0x80004005,
};

struct Guid {
    VXUINT32 first;
    VXUINT16 second;
    VXUINT16 third;
    std::array<VXBYTE, 8> rest;

    bool operator==(const Guid&) const = default;
};

constexpr Guid interfaceId(VXBYTE group, VXBYTE member)
{
    return {0x23170F69, 0x40C1, 0x278A, {0, 0, 0, group, 0, member, 0, 0}};
}

constexpr Guid formatId(VXBYTE format)
{
    return {0x23170F69, 0x40C1, 0x278A, {0x10, 0, 0, 0x01, 0x10, format, 0, 0}};
}

inline constexpr Guid CLSID_CFormat7z = formatId(0x07);
inline constexpr Guid CLSID_CFormatHFS = formatId(0xE3);
inline constexpr Guid CLSID_CFormatISO = formatId(0xE7);
inline constexpr Guid CLSID_CFormatUDF = formatId(0xE0);

/// A value of any type. Texts hold one UTF-16 unit in each `wchar_t`.
struct PropVariant {
    enum Type : VXUINT16 {
        kEmpty = 0,
        kText = 8,
        kBoolean = 11,
        kUInt32 = 19,
        kUInt64 = 21,
        kFileTime = 64,
    };

    Type type = kEmpty;
    VXUINT16 reserved[3] = {};
    union {
        VXUINT64 uint64 = 0;
        VXUINT32 uint32;
        VXUINT32 lowAndHigh[2];
        VXINT16 boolean;
        wchar_t* text;
    };
};

enum class Property : VXUINT32 {
    path = 3,
    isFolder = 6,
    size = 7,
    packedSize = 8,
    attributes = 9,
    modifyTime = 12,
    encrypted = 15,
    crc = 19,
    isAnti = 21,
    method = 22,
    checksum = 46,
    posixMode = 53,
};

enum class AskMode : VXINT32 {
    extract = 0,
    test = 1, ///< While extracting: the item lies in a block that could not be decoded.
    skip = 2,
};

/// How the extraction of an item ended. There are further values.
enum class Verdict : VXINT32 {
    ok = 0,
    unsupportedMethod = 1,
    dataError = 2,
    crcError = 3,
};

struct IUnknown {
    static constexpr Guid kId = {0, 0, 0, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};

    virtual Status QueryInterface(const Guid& id, void** object) noexcept = 0;
    virtual VXUINT32 AddRef() noexcept = 0;
    virtual VXUINT32 Release() noexcept = 0;

protected:
    ~IUnknown() = default;
};

struct IInStream : IUnknown {
    static constexpr Guid kId = interfaceId(3, 0x03);

    virtual Status Read(void* buffer, VXUINT32 size, VXUINT32* count) noexcept = 0;
    /// The origins are numbered as `VX_SEEK_DIR` is.
    virtual Status Seek(VXINT64 offset, VXUINT32 origin, VXUINT64* position) noexcept = 0;
};

struct ISequentialOutStream : IUnknown {
    static constexpr Guid kId = interfaceId(3, 0x02);

    virtual Status Write(const void* data, VXUINT32 size, VXUINT32* count) noexcept = 0;
};

struct ICryptoGetTextPassword : IUnknown {
    static constexpr Guid kId = interfaceId(5, 0x10);

    /// The text comes from `SysAllocString`, and the library frees it.
    virtual Status CryptoGetTextPassword(wchar_t** password) noexcept = 0;
};

struct IArchiveOpenCallback : IUnknown {
    static constexpr Guid kId = interfaceId(6, 0x10);

    virtual Status SetTotal(const VXUINT64* files, const VXUINT64* bytes) noexcept = 0;
    virtual Status SetCompleted(const VXUINT64* files, const VXUINT64* bytes) noexcept = 0;
};

struct IArchiveExtractCallback : IUnknown {
    static constexpr Guid kId = interfaceId(6, 0x20);

    virtual Status SetTotal(VXUINT64 total) noexcept = 0;
    virtual Status SetCompleted(const VXUINT64* done) noexcept = 0;
    /// Without a stream the item's data are passed over.
    virtual Status GetStream(VXUINT32 index, ISequentialOutStream** stream, AskMode mode) noexcept = 0;
    virtual Status PrepareOperation(AskMode mode) noexcept = 0;
    virtual Status SetOperationResult(Verdict verdict) noexcept = 0;
};

struct IInArchive : IUnknown {
    static constexpr Guid kId = interfaceId(6, 0x60);
    static constexpr VXUINT32 kAllItems = VXUINT32_MAX;

    virtual Status Open(IInStream* stream, const VXUINT64* maxStart, IArchiveOpenCallback* callback) = 0;
    virtual Status Close() = 0;
    virtual Status GetNumberOfItems(VXUINT32* count) = 0;
    virtual Status GetProperty(VXUINT32 index, Property property, PropVariant* value) = 0;
    virtual Status Extract(const VXUINT32* indexes, VXUINT32 count, VXINT32 testOnly,
                           IArchiveExtractCallback* callback) = 0;
};

/// The properties as the archive stores them, without the conversions and limits of `GetProperty`.
struct IArchiveGetRawProps : IUnknown {
    static constexpr Guid kId = interfaceId(6, 0x70);
    /// A value of `type` holds UTF-16 units in little-endian order, the last of them a zero.
    static constexpr VXUINT32 kUtf16WithZero = 0x51;

    virtual Status GetParent(VXUINT32 index, VXUINT32* parent, VXUINT32* parentType) = 0;
    /// `data` points into the library's own copy of the headers, which stays as long as the archive is open.
    virtual Status GetRawProp(VXUINT32 index, Property property, const void** data, VXUINT32* size, VXUINT32* type) = 0;
};

struct ISetProperties : IUnknown {
    static constexpr Guid kId = interfaceId(6, 0x03);

    virtual Status SetProperties(const wchar_t* const* names, const PropVariant* values, VXUINT32 count) = 0;
};

// The functions that the library exports.
using CreateObject = Status(const Guid* classId, const Guid* interfaceId, void** object);
using GetModuleProp = Status(VXUINT32 property, PropVariant* value);
using SysAllocString = wchar_t*(const wchar_t* text);
using VariantClear = Status(PropVariant* value);

} // namespace sevenzip
