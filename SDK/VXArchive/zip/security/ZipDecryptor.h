#pragma once

#include "zip/security/CryptoMethod.h"

#include <Arcavel/VXStream.h>

#include <functional>

class VXArchiveContext;
class VXArchiveRootFolder;
class ZipArchiveItem;

/// Finds the key to an encrypted entry or directory, and gives the stream that decrypts it.
///
/// It tries the master keys that private keys have given before, the passwords that have worked before, the user's
/// private keys, and then asks the password listener for as long as that answers. What works is kept in the context.
/// When nothing does it raises `VX_S_SKIP_ENCRYPTED` (the listener declined at once), `VX_S_NO_PASSWORD_LISTENER`, or
/// the `VX_S_NEED_*` status of the kind of key that is lacking.
class ZipDecryptor {
public:
    ZipDecryptor(VXArchiveContext& context, VXArchiveRootFolder& archive) : m_context(context), m_archive(archive) {}

    /// `stored` stands at the first stored byte, and ends with the last.
    VXStreamPtr getDecryptStream(VXStream* stored, ZipArchiveItem& item);
    /// `method` receives the method that opened the directory.
    VXStreamPtr decryptDirectory(VXStream* stored, CryptoMethodPtr& method);
    /// The strong-encryption record of the item's central header, made anew from the decryption header at the start
    /// of `stored`, where the central header that held it is lost. No key is needed. Raises `VX_E_CRYPTO_BAD_HEADER`
    /// for a header that is cut short or malformed.
    static VXBuffer strongRecordOf(VXSession* session, VXStream* stored, const ZipArchiveItem& item);

private:
    /// Returns whether the password was right.
    using Attempt = std::function<bool(VXBytes password)>;

    VXStreamPtr getTraditionalStream(VXStream* stored, const ZipArchiveItem& item);
    VXStreamPtr getWinZipAesStream(VXStream* stored, const ZipArchiveItem& item);
    VXStreamPtr getStrongDecryptStream(VXStream* stored, ZipArchiveItem* item, CryptoMethod& method);
    VXPtr<VXDataTransform> findStrongKey(const ZipArchiveItem* item, CryptoMethod& method);

    bool tryKnownPasswords(const Attempt& attempt);
    void askForPassword(const ZipArchiveItem* item, VX_ENCRYPT_METHOD method, VXUINT32 keyKinds,
                        const Attempt& attempt);
    ZipPrivateKeys privateKeys();

    VXArchiveContext& m_context;
    VXArchiveRootFolder& m_archive;
};
