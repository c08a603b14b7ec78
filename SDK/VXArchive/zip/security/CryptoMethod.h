#pragma once

#include "zip/security/ZipKeyProvider.h"
#include "zip/security/ZipRecipientKeys.h"

#include <Arcavel/VXCertificate.h>
#include <Arcavel/VXCryptoKey.h>
#include <Arcavel/VXCryptoMethod.h>
#include <Arcavel/VXDataTransform.h>

class ByteReader;
class ByteWriter;
class VXCryptoProvider;
class CryptoMethod;
using CryptoMethodPtr = VXPtr<CryptoMethod>;

/// Strong encryption. A master key, derived from a password or drawn at random, is wrapped for each recipient. Every
/// entry has a key of its own, made from an IV and from random bytes that its header carries under the master key.
///
/// A method is either made for writing, by `init` and `createMasterKey`, or loaded from a decryption header and then
/// given a master key to try. Once it has its key it no longer changes, and may serve several threads.
class CryptoMethod final : public VXInterface<CryptoMethod, VX_IID_CRYPTO_METHOD_IMPL, VXCryptoMethod> {
public:
    /// The start of one entry's encryption. `check` is part of the header, but must go through `encryptor` as the first
    /// bytes of the message, because the entry's data continue its cipher chain.
    struct Opening {
        VXBuffer header;
        VXBuffer check;
        VXPtr<VXDataTransform> encryptor;
    };

    static CryptoMethodPtr create(VXSession* session);
    explicit CryptoMethod(VXSession* session);
    ~CryptoMethod() override;

    VXCryptoAlgPtr getAlgorithm() const override { return m_algorithm; }
    VXUINT32 getFlags() const override { return m_flags; }
    VXUINT16 versionToExtract() const override;
    VX_ENCRYPT_METHOD getEncryptMethod() const { return VX_ENCRYPT_METHOD{m_algorithm->id()}; }
    VXUINT32 getKeyLength() const { return m_algorithm->length(); }

    const std::optional<ZipKeyProvider>& getKMS() const { return m_keyProvider; }
    void setKMS(std::optional<ZipKeyProvider> provider) { m_keyProvider = std::move(provider); }

    /// @name Encrypting
    /// @{
    /// Of the flags that say how keys are wrapped, a method without recipients keeps none.
    void init(VXUINT32 flags, VXUINT32 algorithm, VXUINT32 keyLength);
    /// Returns the recipients whose keys could not be used.
    VXCertificateList createMasterKey(VXBytes password, const VXCertificateList& recipients);
    /// The data of the strong-encryption record of a central header.
    VXBuffer saveCentralRecord() const;
    Opening createEncryptor() const;
    /// @}

    /// @name Decrypting
    /// Each attempt gives the decryptor for the data behind the header, or an empty pointer when the key is wrong.
    /// @{
    /// `record` is the decryption header behind its size. A malformed one raises `VX_E_CRYPTO_BAD_HEADER`.
    void load(VXBytes iv, VXBytes record);
    VXPtr<VXDataTransform> openWithPassword(VXBytes password);
    VXPtr<VXDataTransform> openWithPrivateKeys(const ZipPrivateKeys& keys);
    /// Tries the master key of a method that was opened before.
    VXPtr<VXDataTransform> openLike(const CryptoMethod& opened);
    /// The recipient whose private key gave the master key; empty when a password did.
    VXCertificatePtr getDecryptionCertificate() const { return m_decryptionCertificate; }
    /// @}

private:
    VXCryptoAlgPtr masterAlgorithm() const;
    VXCryptoKeyPtr deriveKey(const VXCryptoAlg& algorithm, VXBytes first, VXBytes second = {}) const;
    void loadRecipients(ByteReader& record);
    void saveRecipients(ByteWriter& record) const;
    VXPtr<VXDataTransform> openWith(VXCryptoKey* masterKey);
    VXPtr<VXDataTransform> createDecryptor(const VXCryptoKey& entryKey) const;

    const VXPtr<VXSession> m_session;
    const VXCryptoProvider& m_provider;
    VXCryptoAlgPtr m_algorithm;
    VXUINT32 m_flags = 0;
    VXCryptoKeyPtr m_masterKey;
    VXUINT16 m_recipientHashAlg = 0;
    std::vector<ZipWrappedKey> m_recipients;
    VXCertificatePtr m_decryptionCertificate;
    std::optional<ZipKeyProvider> m_keyProvider;

    // From the header that was loaded.
    VXBuffer m_iv;
    VXBuffer m_encryptedSeed;
    VXBuffer m_encryptedCheck;
};
