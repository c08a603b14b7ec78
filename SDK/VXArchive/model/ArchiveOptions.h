#pragma once

#include "model/EncryptSettings.h"
#include "model/SignatureList.h"

#include <Arcavel/VXArchiveOptions.h>

#include <optional>

class ByteReader;

class ArchiveOptions final : public VXInterface<ArchiveOptions, VX_IID_ARCHIVE_OPTIONS_IMPL, VXArchiveOptions3> {
public:
    static VXPtr<VXArchiveOptions> create(VX_ARCHIVE_TYPE type);
    /// A copy that shares the self-extractor engine and options of `source`.
    static VXPtr<VXArchiveOptions> create(VXArchiveOptions* source);

    ArchiveOptions();
    ~ArchiveOptions() override;

    /// The comment that a new archive is to get. It is no part of the blob.
    VXCSTR getComment() const { return m_comment; }
    void setComment(VXCSTR comment) { m_comment = comment; }
    /// How the file around an archive held in another (the gzip or bzip2 file of a tar) is to be compressed; when
    /// unset, as its writer likes. No part of the blob, nor of a copy.
    const std::optional<VXCompressMethod>& getOuterCompression() const { return m_outerCompression; }
    void setOuterCompression(const std::optional<VXCompressMethod>& method) { m_outerCompression = method; }

    void reset(VX_ARCHIVE_TYPE type) override;

    VXUINT32 getFlags() const override { return m_values.flags; }
    void setFlags(VXUINT32 flags) override { m_values.flags = flags; }
    VXUINT16 getAuthMethod() const override { return m_values.authMethod; }
    void setAuthMethod(VXUINT16 method) override { m_values.authMethod = static_cast<VXBYTE>(method); }
    VXUINT16 getExtraData() const override { return m_values.extraData; }
    void setExtraData(VXUINT16 selection) override { m_values.extraData = static_cast<VXBYTE>(selection); }
    VX_ARCHIVE_DATE getArchiveDate() const override { return static_cast<VX_ARCHIVE_DATE>(m_values.archiveDate); }
    void setArchiveDate(VX_ARCHIVE_DATE date) override { m_values.archiveDate = static_cast<VXBYTE>(date); }
    VX_FILE_WIPE getFileWipe() const override { return m_values.fileWipe; }
    void setFileWipe(VX_FILE_WIPE method) override;
    VX_DISK_FMT getFormatOption() const override { return m_values.formatOption; }
    void setFormatOption(VX_DISK_FMT format) override;
    VXUINT64 getItemLimit() const override { return m_values.itemLimit; }
    void setItemLimit(VXUINT64 count) override { m_values.itemLimit = count; }
    VXUINT64 getItemSizeLimit() const override { return m_values.itemSizeLimit; }
    void setItemSizeLimit(VXUINT64 size) override { m_values.itemSizeLimit = size; }
    VXUINT64 getSegmentSize() const override { return m_values.segmentSize; }
    void setSegmentSize(VXUINT64 size) override { m_values.segmentSize = size; }
    VXPtr<VXSfxEngine> getSfxEngine() const override;
    VXPtr<VXSfxOptions> getSfxOptions() const override;
    void setSfxEngine(VXSfxEngine* engine, VXSfxOptions* options) override;
    VXCSTR getTempPath() const override { return m_tempPath; }
    void setTempPath(VXCSTR path) override;

    VX_COMPRESS_METHOD getCompressMethodID(VXUINT16* level, VXUINT16* options) const override;
    void setCompressMethodID(VX_COMPRESS_METHOD method, VXUINT16 level, VXUINT16 options) override;
    VX_ENCRYPT_METHOD getEncryptMethod(VXUINT32* keyLength, VXUINT32* flags) const override;
    void setEncryptMethod(VX_ENCRYPT_METHOD method, VXUINT32 keyLength, VXUINT32 flags) override;
    VX_HASH_ALG getHashAlg() const override { return m_values.hashAlg; }
    void setHashAlg(VX_HASH_ALG algorithm) override;

    VXCSTR getTimestampURL() const override { return m_timestampURL; }
    void setTimestampURL(VXCSTR url) override { m_timestampURL = url; }

    VXUINT32 getThreadLimit() const override { return m_values.threadLimit; }
    void setThreadLimit(VXUINT32 count) override;
    VXUINT32 getThreadBufferSize() const override { return m_values.threadBufferSize; }
    void setThreadBufferSize(VXUINT32 size) override;

    VXUINT32 addSignature(VXCertificate* certificate, VXUINT16 hashAlg, const VXBYTE* hash, VXUINT32 hashSize) override;
    VXUINT32 getSignatureCount() const override { return m_signers.getSignatureCount(); }
    VXPtr<VXCertificate> getSignature(VXUINT32 index, VXUINT16* hashAlg, VXUINT16* status) const override;
    void removeSignature(VXUINT32 index) override { m_signers.removeSignature(index); }
    void clearSignatureList() override { m_signers.clearSignatureList(); }

    /// The blob holds neither the self-extractor nor the signers; loading drops the signers.
    VXUINT32 sizeMax(VXUINT32 flags) const override;
    VXUINT32 load(const void* data, VXUINT32 size, VXUINT32 flags) override;
    VXUINT32 save(void* data, VXUINT32 size, VXUINT32 flags) const override;

private:
    static constexpr VXUINT32 kDefaultThreadLimit = 8;

    /// The plain settings, with their defaults.
    struct Values {
        VXUINT64 itemLimit = VXUINT32_MAX;
        VXUINT64 itemSizeLimit = VXUINT64_MAX;
        VXUINT64 segmentSize = VX_SEGMENT_SIZE_AUTO;
        VXUINT32 flags = VX_ARCHIVE_OPTION_KEEP_SFX;
        VXUINT32 threadLimit = kDefaultThreadLimit;
        VXUINT32 threadBufferSize = 256 * 1024;
        VX_FILE_WIPE fileWipe = VX_FILE_WIPE_NONE;
        VX_DISK_FMT formatOption = VX_DISK_FMT_NONE;
        VXCompressMethod method{VX_COMPRESS_METHOD_STORE};
        EncryptSettings encryption;
        VX_HASH_ALG hashAlg = VX_HASH_ALG_CRC32;
        VXBYTE archiveDate = VX_ARCHIVE_DATE_NONE;
        VXBYTE authMethod = 0;
        VXBYTE extraData = VX_EXTRA_DATA_LOCAL | VX_EXTRA_DATA_ATTRIBUTES;
    };

    void assign(const VXArchiveOptions& source);
    void loadBasics(ByteReader& reader);
    void loadDirectorySettings(ByteReader& reader, VXUINT32 flags);
    VXBuffer encode(VXUINT32 flags) const;

    Values m_values;
    VXString m_tempPath;
    VXString m_timestampURL;
    VXString m_comment;
    std::optional<VXCompressMethod> m_outerCompression;
    VXPtr<VXSfxEngine> m_sfxEngine;
    VXPtr<VXSfxOptions> m_sfxOptions;
    SignatureList m_signers;
};
