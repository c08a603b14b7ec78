#include "model/ArchiveOptions.h"

#include "core/OptionBlob.h"
#include "fs/FileSystem.h"

#include <Arcavel/VXCertificate.h>
#include <Arcavel/VXSfxEngine.h>
#include <Arcavel/VXSfxOptions.h>

#include <algorithm>

namespace {

// Each version of the blob appends to the one before.
constexpr VXBYTE kVersionWithBasics = 1;
constexpr VXBYTE kVersionWithDirectory = 2;
constexpr VXBYTE kVersionWithTimestamp = 3;
constexpr VXBYTE kVersionWithThreads = 4;

constexpr VXUINT32 kMaxThreadLimit = 16;
constexpr VXUINT32 kSmallThreadBuffer = 32 * 1024;
constexpr VXUINT32 kMaxThreadBuffer = 1024 * 1024 * 1024;

constexpr VX_HASH_ALG kDirectoryHashes[] = {VX_HASH_ALG_NONE,   VX_HASH_ALG_CRC32,  VX_HASH_ALG_MD5,   VX_HASH_ALG_SHA1,
                                            VX_HASH_ALG_SHA256, VX_HASH_ALG_SHA384, VX_HASH_ALG_SHA512};

} // namespace

VXPtr<VXArchiveOptions> vxCreateArchiveOptions(VX_ARCHIVE_TYPE type)
{
    return ArchiveOptions::create(type);
}

VXPtr<VXArchiveOptions> ArchiveOptions::create(VX_ARCHIVE_TYPE type)
{
    VXPtr<ArchiveOptions> options = vxMake<ArchiveOptions>();
    options->reset(type);
    return options;
}

VXPtr<VXArchiveOptions> ArchiveOptions::create(VXArchiveOptions* source)
{
    VX_RAISE_IF(!source, VX_E_INVALID_PARAMETER);
    VXPtr<ArchiveOptions> options = vxMake<ArchiveOptions>();
    options->assign(*source);
    return options;
}

ArchiveOptions::ArchiveOptions() = default;
ArchiveOptions::~ArchiveOptions() = default;

void ArchiveOptions::reset(VX_ARCHIVE_TYPE)
{
    m_values = {};
    setTempPath(nullptr);
    m_timestampURL.empty();
    m_comment.empty();
    m_outerCompression.reset();
    m_signers.clearSignatureList();
}

void ArchiveOptions::assign(const VXArchiveOptions& source)
{
    setArchiveDate(source.getArchiveDate());
    setAuthMethod(source.getAuthMethod());
    setExtraData(source.getExtraData());
    setFlags(source.getFlags());
    setFileWipe(source.getFileWipe());
    setFormatOption(source.getFormatOption());
    setItemLimit(source.getItemLimit());
    setItemSizeLimit(source.getItemSizeLimit());
    setSegmentSize(source.getSegmentSize());
    setSfxEngine(source.getSfxEngine(), source.getSfxOptions());
    m_tempPath = source.getTempPath();
    m_signers.assign(source);

    if (const auto* directory = vx_qi<VXArchiveOptionsCD>(&source)) {
        VXUINT16 level = 0;
        VXUINT16 options = 0;
        const VX_COMPRESS_METHOD method = directory->getCompressMethodID(&level, &options);
        setCompressMethodID(method, level, options);
        VXUINT32 keyLength = 0;
        VXUINT32 flags = 0;
        const VX_ENCRYPT_METHOD encryption = directory->getEncryptMethod(&keyLength, &flags);
        setEncryptMethod(encryption, keyLength, flags);
        setHashAlg(directory->getHashAlg());
    }
    if (const auto* timestamp = vx_qi<VXArchiveOptions2>(&source))
        setTimestampURL(timestamp->getTimestampURL());
    if (const auto* threads = vx_qi<VXArchiveOptions3>(&source)) {
        setThreadLimit(threads->getThreadLimit());
        setThreadBufferSize(threads->getThreadBufferSize());
    }
    if (const auto* own = vx_qi<ArchiveOptions>(&source))
        setComment(own->getComment());
}

void ArchiveOptions::setFileWipe(VX_FILE_WIPE method)
{
    VX_RAISE_IF(method > VX_FILE_WIPE_DOD5220, VX_E_INVALID_PARAMETER);
    m_values.fileWipe = method;
}

void ArchiveOptions::setFormatOption(VX_DISK_FMT format)
{
    m_values.formatOption = format <= VX_DISK_FMT_WIPE ? format : VX_DISK_FMT_NONE;
}

VXPtr<VXSfxEngine> ArchiveOptions::getSfxEngine() const
{
    return m_sfxEngine;
}

VXPtr<VXSfxOptions> ArchiveOptions::getSfxOptions() const
{
    return m_sfxOptions;
}

void ArchiveOptions::setSfxEngine(VXSfxEngine* engine, VXSfxOptions* options)
{
    m_sfxEngine = engine;
    m_sfxOptions = options;
}

void ArchiveOptions::setTempPath(VXCSTR path)
{
    if (path && g_pFileSystem->isFolder(path))
        m_tempPath = path;
    else
        g_pFileSystem->getTempPath(m_tempPath);
}

VX_COMPRESS_METHOD ArchiveOptions::getCompressMethodID(VXUINT16* level, VXUINT16* options) const
{
    return m_values.method.getMethodID(level, options);
}

void ArchiveOptions::setCompressMethodID(VX_COMPRESS_METHOD method, VXUINT16 level, VXUINT16 options)
{
    m_values.method.setMethod(method, level, options);
}

VX_ENCRYPT_METHOD ArchiveOptions::getEncryptMethod(VXUINT32* keyLength, VXUINT32* flags) const
{
    return m_values.encryption.report(keyLength, flags);
}

void ArchiveOptions::setEncryptMethod(VX_ENCRYPT_METHOD method, VXUINT32 keyLength, VXUINT32 flags)
{
    VX_RAISE_IF(method == VX_ENCRYPT_METHOD_AE1 || method == VX_ENCRYPT_METHOD_AE2, VX_E_INVALID_PARAMETER);
    if (method != VX_ENCRYPT_METHOD_NONE && flags == 0)
        flags = VX_ENCRYPT_FLAG_PASSWORD | VX_ENCRYPT_FLAG_SMARTCARD;
    m_values.encryption = EncryptSettings::checked(method, keyLength, flags);
}

void ArchiveOptions::setHashAlg(VX_HASH_ALG algorithm)
{
    VX_RAISE_IF(std::ranges::count(kDirectoryHashes, algorithm) == 0, VX_E_INVALID_PARAMETER, "unknown hash algorithm");
    m_values.hashAlg = algorithm;
}

void ArchiveOptions::setThreadLimit(VXUINT32 count)
{
    m_values.threadLimit = count == 0 ? kDefaultThreadLimit : std::min(count, kMaxThreadLimit);
}

void ArchiveOptions::setThreadBufferSize(VXUINT32 size)
{
    m_values.threadBufferSize = size == 0 ? kSmallThreadBuffer : std::min(size, kMaxThreadBuffer);
}

VXUINT32 ArchiveOptions::addSignature(VXCertificate* certificate, VXUINT16 hashAlg, const VXBYTE*, VXUINT32)
{
    return m_signers.addSignature(certificate, hashAlg);
}

VXPtr<VXCertificate> ArchiveOptions::getSignature(VXUINT32 index, VXUINT16* hashAlg, VXUINT16* status) const
{
    return m_signers.getSignature(index, hashAlg, status);
}

// The stored form

VXUINT32 ArchiveOptions::sizeMax(VXUINT32 flags) const
{
    return encode(flags).size();
}

VXUINT32 ArchiveOptions::save(void* data, VXUINT32 size, VXUINT32 flags) const
{
    return vxDeliverBlob(encode(flags), data, size);
}

VXBuffer ArchiveOptions::encode(VXUINT32 flags) const
{
    VXBuffer blob;
    ByteWriter writer(blob);
    writer.u8(kVersionWithThreads).u8(m_values.archiveDate).u8(m_values.authMethod).u8(m_values.extraData);
    writer.u8(m_values.fileWipe).u32le(m_values.flags).u8(m_values.formatOption);
    writer.u64le(m_values.itemLimit).u64le(m_values.itemSizeLimit).u64le(m_values.segmentSize);
    vxWriteBlobText(writer, m_tempPath);

    vxWriteNestedBlob(writer, m_values.method, flags);
    m_values.encryption.write(writer);
    writer.u16le(m_values.hashAlg);

    vxWriteBlobText(writer, m_timestampURL);
    writer.u32le(m_values.threadLimit).u32le(m_values.threadBufferSize);
    return blob;
}

VXUINT32 ArchiveOptions::load(const void* data, VXUINT32 size, VXUINT32 flags)
{
    ByteReader reader = vxOpenBlob(data, size);
    m_signers.clearSignatureList();
    const VXBYTE version = reader.u8();
    if (version >= kVersionWithBasics)
        loadBasics(reader);
    if (version >= kVersionWithDirectory)
        loadDirectorySettings(reader, flags);
    if (version >= kVersionWithTimestamp)
        setTimestampURL(vxReadBlobText(reader));
    if (version >= kVersionWithThreads) {
        setThreadLimit(reader.u32le());
        setThreadBufferSize(reader.u32le());
    }
    return static_cast<VXUINT32>(reader.position());
}

void ArchiveOptions::loadBasics(ByteReader& reader)
{
    setArchiveDate(static_cast<VX_ARCHIVE_DATE>(reader.u8()));
    setAuthMethod(reader.u8());
    setExtraData(reader.u8());
    setFileWipe(static_cast<VX_FILE_WIPE>(reader.u8()));
    setFlags(reader.u32le());
    setFormatOption(static_cast<VX_DISK_FMT>(reader.u8()));
    setItemLimit(reader.u64le());
    setItemSizeLimit(reader.u64le());
    setSegmentSize(reader.u64le());
    setTempPath(vxReadBlobText(reader));
}

void ArchiveOptions::loadDirectorySettings(ByteReader& reader, VXUINT32 flags)
{
    vxReadNestedBlob(reader, m_values.method, flags);
    const EncryptSettings encryption = EncryptSettings::read(reader);
    setEncryptMethod(encryption.method, encryption.keyLength, encryption.flags);
    setHashAlg(static_cast<VX_HASH_ALG>(reader.u16le()));
}
