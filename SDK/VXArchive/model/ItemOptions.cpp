#include "model/ItemOptions.h"

#include "core/OptionBlob.h"
#include "fs/FileSystem.h"

#include <Arcavel/VXCertificateStore.h>

namespace {

constexpr VXBYTE kFirstBlobVersion = 1;
constexpr VXBYTE kBlobVersion = 2; // Added the attributes to add.

VX_COMPRESS_METHOD defaultMethodOf(VX_ARCHIVE_TYPE type)
{
    switch (type) {
    case VX_ARCHIVE_TYPE_ZIP:
    case VX_ARCHIVE_TYPE_GZIP:
        return VX_COMPRESS_METHOD_DEFLATE;
    case VX_ARCHIVE_TYPE_BZIP2:
        return VX_COMPRESS_METHOD_BZIP2;
    default:
        return VX_COMPRESS_METHOD_STORE;
    }
}

VXUINT32 defaultEncryptFlagsOf(VX_ENCRYPT_METHOD method)
{
    switch (method) {
    case VX_ENCRYPT_METHOD_NONE:
        return 0;
    case VX_ENCRYPT_METHOD_AE1:
    case VX_ENCRYPT_METHOD_AE2:
        return VX_ENCRYPT_FLAG_PASSWORD;
    default:
        return VX_ENCRYPT_FLAG_PASSWORD | VX_ENCRYPT_FLAG_SMARTCARD | VX_ENCRYPT_FLAG_WIN2000;
    }
}

void endWithSeparator(VXString& folder)
{
    if (!folder.endsWith(L'/'))
        folder += L'/';
}

} // namespace

VXPtr<VXItemOptions> vxCreateItemOptions(VX_ARCHIVE_TYPE type)
{
    return ItemOptions::create(type);
}

VXPtr<VXItemOptions> ItemOptions::create(VX_ARCHIVE_TYPE type)
{
    VXPtr<ItemOptions> options = vxMake<ItemOptions>();
    options->reset(type);
    return options;
}

VXPtr<VXItemOptions> ItemOptions::create(VXItemOptions* source)
{
    VX_RAISE_IF(!source, VX_E_INVALID_PARAMETER);
    VXPtr<ItemOptions> options = vxMake<ItemOptions>();
    options->assign(*source);
    return options;
}

ItemOptions::ItemOptions() = default;
ItemOptions::~ItemOptions() = default;

void ItemOptions::reset(VX_ARCHIVE_TYPE type)
{
    m_values = {};
    m_method = VXCompressMethod(defaultMethodOf(type));
    dropObjects();
    endWithSeparator(g_pFileSystem->getCurrentFolder(m_relativePath));
}

void ItemOptions::dropObjects()
{
    m_profile.release();
    m_recipients.release();
    m_signers.clearSignatureList();
}

void ItemOptions::assign(const VXItemOptions& source)
{
    VXUINT32 keyLength = 0;
    VXUINT32 encryptFlags = 0;
    const VX_ENCRYPT_METHOD encryptMethod = source.getEncryptMethod(&keyLength, &encryptFlags);
    setEncryptMethod(encryptMethod, keyLength, encryptFlags);
    setAuthMethod(source.getAuthMethod());
    setAttributeMask(source.getAttributeMask());
    setAttributeAdd(source.getAttributeAdd());
    setContentType(source.getContentType());
    setOptionFlags(source.getOptionFlags());
    setEOLMode(source.getEOLMode());
    setNameConvert(source.getNameConvert());
    setOverwrite(source.getOverwrite());
    setProcessMode(source.getProcessMode());
    setSaveActions(source.getSaveActions());
    setPathStorage(source.getPathStorage());
    setTimeMask(source.getTimeMask());
    setCompressMethod(source.getCompressMethod());
    setCompressProfile(source.getCompressProfile());
    setRelativePath(source.getRelativePath());
    setRecipientList(source.getRecipientList());
    m_signers.assign(source);
}

void ItemOptions::setCompressMethod(VX_COMPRESS_METHOD method, VXUINT16 level, VXUINT16 options)
{
    m_method.setMethod(method, level, options);
}

VX_ENCRYPT_METHOD ItemOptions::getEncryptMethod(VXUINT32* keyLength, VXUINT32* flags) const
{
    return m_values.encryption.report(keyLength, flags);
}

void ItemOptions::setEncryptMethod(VX_ENCRYPT_METHOD method, VXUINT32 keyLength, VXUINT32 flags)
{
    m_values.encryption =
        EncryptSettings::checked(method, keyLength, flags != 0 ? flags : defaultEncryptFlagsOf(method));
}

VXPtr<VXCertificateStore> ItemOptions::getRecipientList() const
{
    return m_recipients;
}

void ItemOptions::setRecipientList(VXCertificateStore* recipients)
{
    m_recipients = recipients;
}

void ItemOptions::addRecipient(VXCertificate* certificate, VXUINT32 flags)
{
    VX_RAISE_IF(!certificate, VX_E_INVALID_PARAMETER);
    VX_RAISE_IF(!m_recipients, VX_E_NOT_INITIALIZED);
    m_recipients->add(certificate, flags);
}

void ItemOptions::setContentType(VX_CONTENT_TYPE type)
{
    VX_RAISE_IF(type > VX_CONTENT_UNKNOWN, VX_E_INVALID_PARAMETER);
    m_values.contentType = type;
}

void ItemOptions::setEOLMode(VX_EOL mode)
{
    VX_RAISE_IF(static_cast<VXUINT32>(mode) > VX_EOL_REMOVE, VX_E_INVALID_PARAMETER);
    m_values.eolMode = mode;
}

void ItemOptions::setNameConvert(VX_NAME_CONVERT rule)
{
    VX_RAISE_IF(rule > VX_NAME_CONVERT_OS2, VX_E_INVALID_PARAMETER);
    m_values.nameConvert = rule;
}

void ItemOptions::setOverwrite(VX_OVERWRITE mode)
{
    VX_RAISE_IF(mode > VX_OVERWRITE_PROMPT && mode != VX_OVERWRITE_INCREMENT, VX_E_INVALID_PARAMETER);
    m_values.overwrite = mode;
}

void ItemOptions::setProcessMode(VX_PROCESS_MODE mode)
{
    VX_RAISE_IF(mode > VX_PROCESS_MODE_UPDATE, VX_E_INVALID_PARAMETER);
    m_values.processMode = mode;
}

void ItemOptions::setPathStorage(VX_PATH_STORE storage)
{
    VX_RAISE_IF(storage > VX_PATH_STORE_FULL, VX_E_INVALID_PARAMETER);
    m_values.pathStorage = storage;
}

void ItemOptions::setRelativePath(VXCSTR path)
{
    VXString fullPath;
    if (path) {
        g_pFileSystem->getFullPath(fullPath, path);
        endWithSeparator(fullPath);
    }
    m_relativePath = std::move(fullPath);
}

VXUINT32 ItemOptions::addSignature(VXCertificate* certificate, VXUINT16 hashAlg, const VXBYTE*, VXUINT32)
{
    return m_signers.addSignature(certificate, hashAlg);
}

VXPtr<VXCertificate> ItemOptions::getSignature(VXUINT32 index, VXUINT16* hashAlg, VXUINT16* status) const
{
    return m_signers.getSignature(index, hashAlg, status);
}

// The stored form

VXUINT32 ItemOptions::sizeMax(VXUINT32 flags) const
{
    return encode(flags).size();
}

VXUINT32 ItemOptions::save(void* data, VXUINT32 size, VXUINT32 flags) const
{
    return vxDeliverBlob(encode(flags), data, size);
}

VXBuffer ItemOptions::encode(VXUINT32 flags) const
{
    VXBuffer blob;
    ByteWriter writer(blob);
    writer.u8(kBlobVersion).u8(m_values.authMethod).u32le(m_values.attributeMask).u32le(m_values.attributeAdd);
    writer.u8(m_values.contentType);
    m_values.encryption.write(writer);
    writer.u16le(m_values.optionFlags).u8(m_values.eolMode).u8(m_values.nameConvert).u8(m_values.overwrite);
    writer.u8(m_values.processMode).u8(m_values.saveActions).u8(m_values.timeMask).u8(m_values.pathStorage);
    vxWriteNestedBlob(writer, m_method, flags);
    writer.u32le(m_profile ? m_profile->sizeMax(flags) : 0);
    if (m_profile)
        vxWriteNestedBlob(writer, *m_profile, flags);
    vxWriteBlobText(writer, m_relativePath);
    return blob;
}

VXUINT32 ItemOptions::load(const void* data, VXUINT32 size, VXUINT32 flags)
{
    ByteReader reader = vxOpenBlob(data, size);
    dropObjects();
    if (const VXBYTE version = reader.u8(); version >= kFirstBlobVersion && version <= kBlobVersion) {
        loadValues(reader, version);
        vxReadNestedBlob(reader, m_method, flags);
        loadProfile(reader, flags);
        setRelativePath(vxReadBlobText(reader));
    }
    return static_cast<VXUINT32>(reader.position());
}

void ItemOptions::loadValues(ByteReader& reader, VXBYTE version)
{
    setAuthMethod(reader.u8());
    setAttributeMask(reader.u32le());
    if (version > kFirstBlobVersion)
        setAttributeAdd(reader.u32le());
    setContentType(static_cast<VX_CONTENT_TYPE>(reader.u8()));
    const EncryptSettings encryption = EncryptSettings::read(reader);
    setEncryptMethod(encryption.method, encryption.keyLength, encryption.flags);
    setOptionFlags(reader.u16le());
    setEOLMode(static_cast<VX_EOL>(reader.u8()));
    setNameConvert(static_cast<VX_NAME_CONVERT>(reader.u8()));
    setOverwrite(static_cast<VX_OVERWRITE>(reader.u8()));
    setProcessMode(static_cast<VX_PROCESS_MODE>(reader.u8()));
    setSaveActions(reader.u8());
    setTimeMask(reader.u8());
    setPathStorage(static_cast<VX_PATH_STORE>(reader.u8()));
}

void ItemOptions::loadProfile(ByteReader& reader, VXUINT32 flags)
{
    // The length, not what the profile takes, says where it ends: it reads nothing of a version it does not know.
    ByteReader profileBlob = reader.sub(reader.u32le());
    if (profileBlob.atEnd())
        return;
    const VXPtr<VXCompressProfile> profile = vxCreateCompressProfile();
    vxReadNestedBlob(profileBlob, *profile, flags);
    m_profile = profile;
}
