#pragma once

#include "zip/security/ZipKeyProvider.h"

#include <Arcavel/VXCryptoMethod.h>

class CryptoMethod;
class VXItemCollection;

/// The encryption summary of an archive. An update uses it to protect new entries as the old ones are protected.
class CryptInfo final : public VXInterface<CryptInfo, VX_IID_CRYPT_INFO_IMPL, VXCryptInfo> {
public:
    static VXPtr<CryptInfo> create() { return vxMake<CryptInfo>(); }

    VX_ENCRYPT_METHOD getEncryptMethod(VXUINT32* keyLength, VXUINT32* flags) const override;
    VXUINT32 getInfoState() const override { return m_state; }
    /// The key provider that all encrypted entries have in common, if it has any data.
    const std::optional<ZipKeyProvider>& getKMS() const { return m_keyProvider; }

    /// Takes one more entry into account.
    void setInfo(const ZipArchiveItem& item);
    /// Takes the method of an encrypted directory, which stands for all the entries.
    void setInfo(const CryptoMethod& directoryMethod);

private:
    VX_ENCRYPT_METHOD m_method = VX_ENCRYPT_METHOD_NONE;
    VXUINT32 m_keyLength = 0;
    VXUINT32 m_flags = 0;
    VXUINT32 m_state = 0;
    std::optional<ZipKeyProvider> m_keyProvider;
};

/// The summary of all the entries of an archive.
VXPtr<CryptInfo> vxCreateCryptInfo(VXItemCollection* archive);
