/*
 * Turns the stored bytes of an encrypted entry or directory into a plain stream. Each scheme first
 * reads its own header from the stored stream, then runs a series of key attempts against it, and
 * last wraps the rest of the stream in a decrypting one. An attempt is a callback that leaves the
 * opened stream, keys or transform in a variable of its caller and tells whether the password
 * fitted, so the password search is shared by the schemes. Passwords, opened methods and the
 * certificate store are kept in the context, where later entries find them.
 */
#include "zip/security/ZipDecryptor.h"

#include "engine/PasswordCache.h"
#include "zip/records/ZipArchiveItem.h"
#include "zip/records/ZipEncryptionRecords.h"
#include "zip/records/ZipRecordIO.h"
#include "zip/security/CryptoMethodCache.h"
#include "zip/security/TalmexStream.h"
#include "zip/security/WinZipAesKeys.h"
#include "zip/security/WinZipAesStream.h"
#include "zip/security/ZipPassword.h"

#include <Arcavel/ByteReader.h>
#include <Arcavel/ByteWriter.h>
#include <Arcavel/VXCertificateStore.h>
#include <Arcavel/VXSession.h>

#include <ranges>

namespace {

VXBuffer readHeaderPart(VXStream* stored, VXUINT64 size, VXUINT32 missing)
{
    VXBuffer bytes;
    // The caller chooses the status, because a header cut short means a bad header for strong
    // encryption but a missing one for the other schemes.
    VX_RAISE_IF(!vxZipReadInto(bytes, stored, size), missing, "len != header.size()");
    return bytes;
}

void readDecryptionHeader(VXStream* stored, const ZipArchiveItem* item, CryptoMethod& method)
{
    const auto read = [stored](VXUINT64 size) { return readHeaderPart(stored, size, VX_E_CRYPTO_BAD_HEADER); };
    // The inner read takes the two-byte length and the outer one the IV itself. With an IV of 16
    // bytes and a method of 200, the whole header takes 2 + 16 + 4 + 200 = 222 bytes.
    VXBuffer iv = read(ByteReader(read(sizeof(VXUINT16))).u16le());
    if (iv.isEmpty()) {
        VX_RAISE_IF(!item, VX_E_INVALID_PARAMETER, "pItem == __null");
        // An empty IV stands for one made of the entry's checksum and size, 4 + 8 = 12 bytes. Both
        // must hold their final values by now, or the data will not decrypt. A directory has no
        // item to take them from, so it needs a stored IV.
        ByteWriter(iv).u32le(item->getCheckSum()).u64le(item->getSize());
    }
    const VXUINT32 cbMethod = ByteReader(read(sizeof cbMethod)).u32le();
    VX_RAISE_IF(cbMethod == 0, VX_E_CRYPTO_BAD_HEADER);
    method.load(iv, read(cbMethod));
}

} // namespace

VXStreamPtr ZipDecryptor::getDecryptStream(VXStream* stored, ZipArchiveItem& item)
{
    if (item.isStrongEncrypted()) {
        const CryptoMethodPtr method = CryptoMethod::create(m_archive.getSession());
        return getStrongDecryptStream(stored, &item, *method);
    }
    // Refused before any header is read or password asked for, as neither of the remaining schemes
    // is allowed in FIPS mode.
    VX_RAISE_IF(vxIsFIPS(), VX_E_CRYPTO_NOT_FIPS);
    return item.isWinZipAES() ? getWinZipAesStream(stored, item) : getTraditionalStream(stored, item);
}

VXBuffer ZipDecryptor::strongRecordOf(VXSession* session, VXStream* stored, const ZipArchiveItem& item)
{
    const CryptoMethodPtr method = CryptoMethod::create(session);
    readDecryptionHeader(stored, &item, *method);
    return method->saveCentralRecord();
}

VXStreamPtr ZipDecryptor::decryptDirectory(VXStream* stored, CryptoMethodPtr& method)
{
    const CryptoMethodPtr candidate = CryptoMethod::create(m_archive.getSession());
    // Must precede the search for a key. ZipEncryptor::setupDirectory puts the provider into the
    // archive comment, which can be read before the directory is decrypted.
    candidate->setKMS(ZipKeyProvider::fromComment(m_archive.getComment()));
    const VXStreamPtr plain = getStrongDecryptStream(stored, nullptr, *candidate);
    // Assigned only after the directory has opened, so the caller's pointer is untouched when an
    // exception is raised.
    method = candidate;
    return plain;
}

VXStreamPtr ZipDecryptor::getTraditionalStream(VXStream* stored, const ZipArchiveItem& item)
{
    // Read once, ahead of the attempts: each password is tried against this copy.
    const VXBuffer header = readHeaderPart(stored, TalmexStream::kHeaderSize, VX_E_CRYPTO_MISSING_HEADER);
    VXStreamPtr plain;
    const Attempt attempt = [&](VXBytes password) {
        plain = TalmexStream::createDecrypt(stored, header, password, item);
        return plain.isValid();
    };
    if (!tryKnownPasswords(attempt))
        askForPassword(&item, VX_ENCRYPT_METHOD_TRADITIONAL, VX_ENCRYPT_FLAG_PASSWORD, attempt);
    return plain;
}

VXStreamPtr ZipDecryptor::getWinZipAesStream(VXStream* stored, const ZipArchiveItem& item)
{
    VXUINT32 keyLength = 0;
    const VX_ENCRYPT_METHOD method = item.getEncryptMethod(&keyLength, nullptr);
    // Without a key length the size of the header cannot be worked out.
    VX_RAISE_IF(keyLength == 0, VX_E_CRYPTO_NO_ALGORITHM);
    const VXBuffer header = readHeaderPart(stored, WinZipAesKeys::headerSize(keyLength), VX_E_CRYPTO_MISSING_HEADER);

    std::optional<WinZipAesKeys> keys;
    const Attempt attempt = [&](VXBytes password) {
        keys = WinZipAesKeys::open(m_archive.getSession(), password, keyLength, header);
        return keys.has_value();
    };
    // Private keys are tried only if no known password fits and the entry carries a record for
    // recipients.
    if (!tryKnownPasswords(attempt) && item.findExtraField(ZIP_EXTRA_AES_RECIPIENTS))
        keys = WinZipAesKeys::recover(privateKeys(), item.extraField(), keyLength);
    if (!keys)
        askForPassword(&item, method, VX_ENCRYPT_FLAG_PASSWORD, attempt);
    // The keys are set by now: askForPassword returns only after an attempt has succeeded, and
    // raises otherwise.
    return WinZipAesStream::createDecrypt(stored, *keys);
}

VXStreamPtr ZipDecryptor::getStrongDecryptStream(VXStream* stored, ZipArchiveItem* item, CryptoMethod& method)
{
    // Comes first because findStrongKey goes by the flags this loads, and because it leaves the
    // stream at the first encrypted byte.
    readDecryptionHeader(stored, item, method);
    const VXStreamPtr plain = vxCreateTransformStream(stored, findStrongKey(item, method));

    VXCertificateList decryptedBy;
    if (const VXCertificatePtr recipient = method.getDecryptionCertificate())
        decryptedBy.push_back(recipient);
    vxZipReportEncryption(&m_context, m_archive, item, method.getEncryptMethod(), method.getKeyLength(),
                          method.getFlags(), decryptedBy);
    return plain;
}

VXPtr<VXDataTransform> ZipDecryptor::findStrongKey(const ZipArchiveItem* item, CryptoMethod& method)
{
    const bool takesPassword = method.getFlags() & VX_ENCRYPT_FLAG_PASSWORD;
    const bool takesPrivateKey = method.getFlags() & VX_ENCRYPT_FLAG_CERTIFICATE;
    const auto opened = vxSharedCache<CryptoMethodCache>(&m_context, VX_OBJECT_DECRYPT_METHODS);
    VXPtr<VXDataTransform> decryptor;
    const Attempt attempt = [&](VXBytes password) { return (decryptor = method.openWithPassword(password)).isValid(); };

    // Newest first, so the method opened last is tried before older ones.
    for (const CryptoMethodCache::Entry& known : opened->entries | std::views::reverse) {
        if (takesPrivateKey && (decryptor = method.openLike(*known.method)))
            return decryptor;
    }
    if (takesPassword && tryKnownPasswords(attempt))
        return decryptor;
    if (takesPrivateKey && (decryptor = method.openWithPrivateKeys(privateKeys()))) {
        // Only methods opened with a private key are added here; a password that worked goes to
        // the password cache instead. The entry refers to the caller's own method, which must
        // therefore not be loaded with another header afterwards.
        opened->entries.push_back({&method, {}});
        return decryptor;
    }
    // Reached when no private key fitted. If passwords are not accepted either, there is nothing
    // to ask the listener for.
    VX_RAISE_IF(!takesPassword, VX_S_NEED_RECIPIENTS, "dwFlags != VXCryptoMethod::COMBO_KEY");
    // Reduced to the key kinds, because askForPassword compares this value as a whole to choose
    // its status.
    askForPassword(item, method.getEncryptMethod(), method.getFlags() & VX_ENCRYPT_FLAG_KEY_KINDS, attempt);
    return decryptor;
}

bool ZipDecryptor::tryKnownPasswords(const Attempt& attempt)
{
    const auto known = vxSharedCache<PasswordCache>(&m_context, VX_OBJECT_PASSWORD_CACHE);
    VXSimpleSecureBuffer password;
    for (VXUINT32 index = 0; index < known->getCount(); ++index) {
        known->getItem(index, password);
        // On success the caller's captured variable already holds the result, so the password
        // itself need not be returned.
        if (attempt(password))
            return true;
    }
    return false;
}

void ZipDecryptor::askForPassword(const ZipArchiveItem* item, VX_ENCRYPT_METHOD method, VXUINT32 keyKinds,
                                  const Attempt& attempt)
{
    const auto listener = m_context.getPasswordListener();
    VX_RAISE_IF(!listener, VX_S_NO_PASSWORD_LISTENER, "pListener == NULL");

    VXSimpleSecureBuffer password;
    // An empty password is never tried but counts as a round. If the first answer is wrong and the
    // second right, the listener is asked with retry 0 and then 1, and the loop ends at the next
    // test.
    for (VXUINT32 retry = 0; password.isEmpty() || !attempt(password); ++retry) {
        if (vxZipAskPassword(*listener, m_archive, item, VX_PASSWORD_FOR_DECRYPT, method, keyKinds, retry, password,
                             nullptr) == VX_S_OK)
            continue;
        // Declining the first request skips the entry; declining after a wrong answer means that a
        // key is lacking.
        VX_RAISE_IF(retry == 0, VX_S_SKIP_ENCRYPTED);
        vxRaise(keyKinds == VX_ENCRYPT_FLAG_KEY_KINDS ? VX_S_NEED_RECIPIENTS_OR_PASSWORD : VX_S_NEED_PASSWORD);
    }
    // Reached only with a password that worked, so wrong answers do not enter the cache.
    vxSharedCache<PasswordCache>(&m_context, VX_OBJECT_PASSWORD_CACHE)->addItem(password);
}

ZipPrivateKeys ZipDecryptor::privateKeys()
{
    // A store already in the context is used as it is. Otherwise the user's own is opened once and
    // kept for the following entries.
    VXCertificateStorePtr store = vx_qi<VXCertificateStore>(m_context.getObject(VX_OBJECT_MY_STORE));
    if (!store) {
        store = m_archive.getSession()->createStore(VX_STORE_ALL_MY, nullptr);
        m_context.setObject(VX_OBJECT_MY_STORE, store);
    }
    return ZipPrivateKeys(m_archive.getSession(), *store);
}
