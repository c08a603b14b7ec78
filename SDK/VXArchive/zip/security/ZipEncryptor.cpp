/*
 * Chooses the method and keys for new entries and for the directory, and prepares the streams that
 * encrypt them. initialize runs first: it takes over what the context shares and may create the
 * central method, which then serves the directory and the entries alike. For an entry,
 * setEncryptMethod strips the old encryption, picks a method and branches into strong or password
 * encryption. The result is a function that opens the encrypting stream, together with the number
 * of bytes added around the data. An empty result means the data stays plain.
 */
#include "zip/security/ZipEncryptor.h"

#include "engine/ArchiveProgress.h"
#include "zip/records/ZipEncryptionRecords.h"
#include "zip/security/CryptoMethodCache.h"
#include "zip/security/TalmexStream.h"
#include "zip/security/WinZipAesKeys.h"
#include "zip/security/WinZipAesStream.h"
#include "zip/security/ZipDS.h"
#include "zip/security/ZipPassword.h"

#include <Arcavel/VXArchiveOptions.h>
#include <Arcavel/VXItemOptions.h>

#include <algorithm>
#include <ranges>

struct ZipEncryptor::Request {
    VX_ENCRYPT_METHOD method = VX_ENCRYPT_METHOD_NONE;
    // Zero leaves the length open: findMethod then accepts a known method of any length.
    VXUINT32 keyLength = 0;
    VXUINT32 flags = 0;
    VXCertificateStorePtr recipients; ///< Those of the item's options.
};

// With neither a password nor a recipient, the entry or directory is left unencrypted.
struct ZipEncryptor::Keys {
    VXSimpleSecureBuffer password;
    VXCertificateList recipients;
};

namespace {

VXCertificateList certificatesOf(const VXCertificateStore* store)
{
    return store ? store->getCertificates() : VXCertificateList();
}

void report(VXArchiveContext* context, VXArchiveRootFolder& archive, ZipArchiveItem* item, const CryptoMethod& method,
            const VXCertificateList& recipients)
{
    vxZipReportEncryption(context, archive, item, method.getEncryptMethod(), method.getKeyLength(), method.getFlags(),
                          recipients);
}

ZipEncryption prepareStrong(const CryptoMethod& method)
{
    // Made here and not when the stream is opened, because the header's size has to be known
    // beforehand.
    const CryptoMethod::Opening opening = method.createEncryptor();
    const auto createStream = [opening](VXStream* target) {
        // The header goes to the target in the clear, as the reader needs it to find the key. The
        // check goes through the cipher, ahead of the data.
        vxWriteFully(target, opening.header);
        const VXStreamPtr stream = vxCreateTransformStream(target, opening.encryptor);
        vxWriteFully(stream, opening.check);
        return stream;
    };
    // A header of 200 bytes and a check of 16 put 216 bytes before the data. Nothing follows it,
    // but the block size is passed on because it affects the encrypted length.
    return {createStream, opening.header.size() + opening.check.size(), 0, opening.encryptor->outputBlockSize()};
}

} // namespace

ZipEncryptor::ZipEncryptor(VXArchiveRootFolder& archive, ZipDS& signatures)
    : m_archive(archive), m_signatures(signatures)
{}

ZipEncryptor::~ZipEncryptor() = default;

void ZipEncryptor::initialize(VXArchiveContext* context)
{
    m_methods = vxSharedCache<CryptoMethodCache>(context, VX_OBJECT_ENCRYPT_METHODS);
    if (context) {
        m_centralMethod = vx_qi<CryptoMethod>(context->getObject(VX_OBJECT_CENTRAL_METHOD));
        m_sourceInfo = vx_qi<CryptInfo>(context->getObject(VX_OBJECT_CRYPT_INFO));
    }
    // Source information without a key provider is dropped, so the code below may use getKMS()
    // without testing it.
    if (m_sourceInfo && !m_sourceInfo->getKMS())
        m_sourceInfo.release();

    auto* options = vx_qi<VXArchiveOptionsCD>(m_archive.getArchiveOptions());
    // A central method found in the context is reused, and the user is not asked for its keys a
    // second time.
    if (!m_centralMethod && options && vxIsStrongMethod(options->getEncryptMethod(nullptr, nullptr)))
        createCentralMethod(context, *options);
    // The options are brought into line with the method really in use, which may come from the
    // context or the source.
    if (m_centralMethod && options)
        options->setEncryptMethod(m_centralMethod->getEncryptMethod(), m_centralMethod->getKeyLength(),
                                  m_centralMethod->getFlags());
}

void ZipEncryptor::createCentralMethod(VXArchiveContext* context, VXArchiveOptionsCD& options)
{
    // Without a context there is neither a listener to ask nor a place to share the method.
    VX_RAISE_IF(!context, VX_S_NO_PASSWORD_LISTENER, "pMyContext == NULL");
    Request request;
    // A strong method of the source archive comes before the one in the options, and brings its
    // own key length and flags.
    request.method = m_sourceInfo && vxIsStrongMethod(m_sourceInfo->getEncryptMethod(nullptr, nullptr))
                         ? m_sourceInfo->getEncryptMethod(&request.keyLength, &request.flags)
                         : options.getEncryptMethod(&request.keyLength, &request.flags);

    const Keys keys = askForKeys(context, nullptr, request);
    m_centralMethod = createMethod(context, nullptr, request, keys);
    // No keys were given, so the options are reset to match a directory that is neither encrypted
    // nor compressed.
    if (!m_centralMethod) {
        options.setEncryptMethod(VX_ENCRYPT_METHOD_NONE, 0, 0);
        options.setCompressMethodID(VX_COMPRESS_METHOD_STORE, 0, 0);
        return;
    }

    context->setObject(VX_OBJECT_CENTRAL_METHOD, m_centralMethod);
    // Without recipients the store stays null, and the loop below has nothing to add to it.
    const VXCertificateStorePtr store =
        keys.recipients.empty() ? nullptr : vxCreateCertificateStore(m_archive.getSession(), VX_STORE_MEMORY);
    for (const VXCertificatePtr& recipient : keys.recipients)
        store->add(recipient);
    // setupDirectory and findMethod read the recipients back from here when they report the
    // central method.
    m_signatures.setStore(ZIP_EXTRA_RECIPIENTS, store);
}

ZipEncryption ZipEncryptor::setupDirectory(VXArchiveContext* context, VXString& comment)
{
    if (!m_centralMethod)
        return {};
    // ZipDecryptor::decryptDirectory recovers the key provider from this comment, so the caller
    // has to write the changed text.
    comment = ZipKeyProvider::makeComment(m_centralMethod->getKMS(), comment);
    report(context, m_archive, nullptr, *m_centralMethod, certificatesOf(m_signatures.getStore(ZIP_EXTRA_RECIPIENTS)));
    return prepareStrong(*m_centralMethod);
}

void ZipEncryptor::removeEncryption(ZipArchiveItem& item)
{
    // Read before the fields go: in a WinZip AES entry the real compression method is held in the
    // extra field, and would be lost with it.
    const VX_COMPRESS_METHOD realMethod = item.getCompressMethodID();
    for (const VXUINT16 id : {ZIP_EXTRA_WINZIP_AES, ZIP_EXTRA_AES_RECIPIENTS, ZIP_EXTRA_STRONG_ENCRYPTION,
                              ZIP_EXTRA_KEY_PROVIDER, ZIP_EXTRA_RECIPIENT_INFO}) {
        if (item.findExtraField(id))
            item.delExtraField(id);
    }
    item.setCompressMethodID(realMethod);
    item.setEncryptMethod(VX_ENCRYPT_METHOD_NONE, 0, 0);
}

ZipEncryptor::Request ZipEncryptor::chooseMethod(VXItemOptions& options) const
{
    Request request;
    // The central method comes first, then the source's, then the item's own options. Key length
    // and flags stay zero for the central one, because findMethod returns it without comparing
    // them.
    if (m_centralMethod)
        request.method = m_centralMethod->getEncryptMethod();
    else if (m_sourceInfo)
        request.method = m_sourceInfo->getEncryptMethod(&request.keyLength, &request.flags);
    else
        request.method = options.getEncryptMethod(&request.keyLength, &request.flags);
    request.recipients = options.getRecipientList();
    return request;
}

ZipEncryption ZipEncryptor::setEncryptMethod(VXArchiveContext* context, VXItemOptions& options, ZipArchiveItem& item)
{
    // Done even when the entry is to be encrypted again, so that no field of the old scheme is
    // left beside the new ones.
    removeEncryption(item);
    const Request request = chooseMethod(options);
    if (request.method == VX_ENCRYPT_METHOD_NONE)
        return {};
    return vxIsStrongMethod(request.method) ? setupStrongEncryption(context, request, item)
                                            : setupPasswordEncryption(context, request, item);
}

ZipEncryptor::Keys ZipEncryptor::askForKeys(VXArchiveContext* context, ZipArchiveItem* item,
                                            const Request& request) const
{
    const bool isStrong = vxIsStrongMethod(request.method);
    Keys keys;
    VXCertificateStorePtr recipients;
    if (const auto listener = context ? context->getPasswordListener() : nullptr) {
        const VXUINT32 keyKinds = isStrong ? request.flags & VX_ENCRYPT_FLAG_KEY_KINDS : VX_ENCRYPT_FLAG_PASSWORD;
        // Traditional encryption knows only passwords, so the listener gets no place to put
        // recipients. A listener that declines leads to empty keys, which the callers take as a
        // wish for no encryption.
        if (vxZipAskPassword(*listener, m_archive, item, VX_PASSWORD_FOR_ENCRYPT, request.method, keyKinds, 0,
                             keys.password,
                             request.method == VX_ENCRYPT_METHOD_TRADITIONAL ? nullptr : &recipients) != VX_S_OK)
            return {};
        // The recipients of the item's options stand in only for password-based methods, where the
        // listener has named none.
        if (!recipients && !isStrong)
            recipients = request.recipients;
    } else if (request.flags & VX_ENCRYPT_FLAG_CERTIFICATE) {
        recipients = request.recipients;
    }
    keys.recipients = certificatesOf(recipients);
    return keys;
}

ZipEncryption ZipEncryptor::setupPasswordEncryption(VXArchiveContext* context, const Request& request,
                                                    ZipArchiveItem& item)
{
    // Threads ask the listener one at a time. The lock is given up before the keys are worked out,
    // so that work can run in parallel.
    std::unique_lock lock(m_lock);
    const Keys keys = askForKeys(context, &item, request);
    lock.unlock();
    if (keys.password.isEmpty())
        return {};

    // Tested only once there is a password, so an entry that stays plain is not refused.
    VX_RAISE_IF(vxIsFIPS(), VX_E_CRYPTO_NOT_FIPS);
    item.setEncryptMethod(request.method, request.keyLength, 0);
    VXUINT32 keyLength = 0;
    // Read back from the item because the request may have left the length at zero.
    item.getEncryptMethod(&keyLength, nullptr);
    vxZipReportEncryption(context, m_archive, &item, request.method, keyLength, VX_ENCRYPT_FLAG_PASSWORD, {});
    if (item.isWinZipAES())
        return setupWinZipAes(context, {request.method, keyLength, request.flags, nullptr}, keys, item);

    // The password is copied, but the item is held by reference and has to outlive the function
    // returned here.
    const auto createStream = [password = keys.password, &item](VXStream* target) {
        return TalmexStream::createEncrypt(target, password, item);
    };
    return {createStream, TalmexStream::kHeaderSize, 0};
}

ZipEncryption ZipEncryptor::setupWinZipAes(VXArchiveContext* context, const Request& request, const Keys& keys,
                                           ZipArchiveItem& item) const
{
    VXSession* session = m_archive.getSession();
    const auto aes = WinZipAesKeys::create(session, keys.password, request.keyLength);
    if (!keys.recipients.empty()) {
        VXCertificateList unusable;
        const VXBuffer record = aes.saveRecipients(session, request.flags, keys.recipients, unusable);
        // Reported before the test below, so the listener learns which recipients failed even when
        // the whole setup is given up.
        reportUnusable(context, &item, unusable);
        VX_RAISE_IF(record.isEmpty(), VX_E_CRYPTO_ERROR, "ret != VX_S_OK");
        item.addExtraField(ZIP_EXTRA_AES_RECIPIENTS, record);
    }
    // The provider is present, since initialize has dropped source information without one.
    if (m_sourceInfo)
        m_sourceInfo->getKMS()->addTo(item);

    const auto createStream = [aes](VXStream* target) { return WinZipAesStream::createEncrypt(target, aes); };
    // The header goes before the data and a code of fixed size after it, so both count towards the
    // stored size.
    return {createStream, aes.header.size(), WinZipAesStream::kCodeSize};
}

ZipEncryption ZipEncryptor::setupStrongEncryption(VXArchiveContext* context, const Request& request,
                                                  ZipArchiveItem& item)
{
    const auto [method, recipients, flags] = findMethod(context, request, item);
    // Nothing has been written to the item yet, so it stays as removeEncryption left it.
    if (!method)
        return {};

    item.addExtraField(ZIP_EXTRA_STRONG_ENCRYPTION, method->saveCentralRecord());
    item.setEncryptMethod(method->getEncryptMethod(), method->getKeyLength(), 0);
    item.setVersion(method->versionToExtract());
    if (method->getKMS())
        method->getKMS()->addTo(item);
    report(context, m_archive, &item, *method, recipients);
    return prepareStrong(*method);
}

CryptoMethodCache::Entry ZipEncryptor::findMethod(VXArchiveContext* context, const Request& request,
                                                  ZipArchiveItem& item)
{
    // Entries share the directory's method, and the listener is not asked for each of them.
    if (m_centralMethod)
        return {m_centralMethod, certificatesOf(m_signatures.getStore(ZIP_EXTRA_RECIPIENTS))};

    // Held while the listener is asked. If four threads start together, one asks and the others
    // then find its method in the list. A refusal is not remembered, so the next entry asks again.
    const std::lock_guard lock(m_lock);
    for (const CryptoMethodCache::Entry& known : m_methods->entries | std::views::reverse) {
        const CryptoMethod& method = *known.method;
        // Both sets of flags are compared, because createMethod replaces the requested key kinds
        // by those really given. If a password or a certificate was allowed and only a password
        // came, the method's flags differ from the request, but requestedFlags still matches the
        // next entry.
        if (method.getEncryptMethod() == request.method &&
            (request.keyLength == 0 || method.getKeyLength() == request.keyLength) &&
            (method.getFlags() == request.flags || known.requestedFlags == request.flags))
            return known;
    }

    const Keys keys = askForKeys(context, &item, request);
    const CryptoMethodPtr method = createMethod(context, &item, request, keys);
    if (!method)
        return {};
    return m_methods->entries.emplace_back(CryptoMethodCache::Entry{method, keys.recipients, request.flags});
}

/// Empty when there is neither a password nor a recipient.
CryptoMethodPtr ZipEncryptor::createMethod(VXArchiveContext* context, ZipArchiveItem* item, const Request& request,
                                           const Keys& keys) const
{
    // Only these bits of the request survive; the key kinds are set from the keys at hand. Flags
    // of 0x4103 keep 0x4100 and then gain the bit of each kind that was given.
    constexpr VXUINT32 kPassedOnFlags = 0xFF00;
    const VXUINT32 keyKinds = (keys.password.isEmpty() ? 0 : VX_ENCRYPT_FLAG_PASSWORD) |
                              (keys.recipients.empty() ? 0 : VX_ENCRYPT_FLAG_CERTIFICATE);
    if (keyKinds == 0)
        return nullptr;

    const CryptoMethodPtr method = CryptoMethod::create(m_archive.getSession());
    method->init((request.flags & kPassedOnFlags) | keyKinds, request.method, request.keyLength);
    // Set before the master key is made, so that the provider is already known to the method at
    // that point.
    if (m_sourceInfo)
        method->setKMS(m_sourceInfo->getKMS());
    const VXCertificateList unusable = method->createMasterKey(keys.password, keys.recipients);
    reportUnusable(context, item, unusable);
    // One usable recipient is enough: two failures out of three are only reported, three out of
    // three raise. This holds even if there is a password too, as nobody on the list could open
    // the entry with a certificate.
    VX_RAISE_IF(!unusable.empty() && unusable.size() == keys.recipients.size(), VX_E_CRYPTO_ERROR, "ret != VX_S_OK");
    return method;
}

void ZipEncryptor::reportUnusable(VXArchiveContext* context, ZipArchiveItem* item,
                                  const VXCertificateList& recipients) const
{
    for (const VXCertificatePtr& recipient : recipients)
        ArchiveProgress(context, &m_archive).result(item, VX_PROGRESS_ENCRYPT_SETUP, recipient->text(), VX_E_FAIL);
}

void ZipEncryptor::reportCopy(VXArchiveContext* context, const ZipArchiveItem& source, ZipArchiveItem& copy) const
{
    try {
        VXUINT32 keyLength = 0;
        VXUINT32 flags = 0;
        const VX_ENCRYPT_METHOD method = source.getEncryptMethod(&keyLength, &flags);
        // The method is read from the source but reported for the copy. No recipients are named,
        // as the list passed here is empty.
        vxZipReportEncryption(context, m_archive, &copy, method, keyLength, flags, {}, true);
    } catch (const VXException&) {
        // An entry whose record cannot be read is copied all the same.
    }
}
