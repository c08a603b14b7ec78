#pragma once

#include "zip/records/ZipArchiveItem.h"
#include "zip/security/CryptInfo.h"
#include "zip/security/CryptoMethodCache.h"

#include <Arcavel/VXStream.h>

#include <functional>
#include <mutex>

class VXArchiveOptionsCD;
class ZipDS;

/// The encryption that has been prepared for one entry, or for the central directory. By default there is none.
class ZipEncryption {
public:
    using StreamFactory = std::function<VXStreamPtr(VXStream* target)>;

    ZipEncryption() = default;
    ZipEncryption(StreamFactory factory, VXUINT32 headerSize, VXUINT32 trailerSize, VXUINT32 blockSize = 1)
        : m_factory(std::move(factory)), m_headerSize(headerSize), m_trailerSize(trailerSize), m_blockSize(blockSize)
    {}

    bool isActive() const { return m_headerSize > 0; }
    VXUINT32 headerSize() const { return m_headerSize; }
    /// The header and the trailer, without padding.
    VXUINT32 overhead() const { return m_headerSize + m_trailerSize; }
    /// Exactly what `size` bytes come to once they are encrypted.
    VXUINT64 storedSize(VXUINT64 size) const
    {
        return overhead() + (m_blockSize > 1 ? size + m_blockSize - size % m_blockSize : size);
    }

    /// Writes the header to `target` and returns the stream for the data, which must be closed to end them; that leaves
    /// `target` open. It can be called once, and only while `isActive`.
    ///
    /// The traditional header holds a byte of the entry's CRC or, with ZIP_FLAG_DATA_DESCRIPTOR, of its time, as they
    /// are now. The traditional and the WinZip AES stream pass each write on at once and at the same length, so they
    /// can encrypt in place, and write nothing when they are merely released. A strong one buffers, and also ends its
    /// data when it is flushed or released.
    VXStreamPtr createStream(VXStream* target) { return std::exchange(m_factory, nullptr)(target); }

private:
    StreamFactory m_factory;
    VXUINT32 m_headerSize = 0;
    VXUINT32 m_trailerSize = 0;
    VXUINT32 m_blockSize = 1;
};

/// Decides for a ZIP writer how each entry and the directory are encrypted, and gets the passwords and recipients.
/// After `initialize` it may be used from several threads. Contexts may be null.
class ZipEncryptor {
public:
    /// Both must outlive this object. `signatures` receives the recipients of an encrypted directory.
    ZipEncryptor(VXArchiveRootFolder& archive, ZipDS& signatures);
    ~ZipEncryptor();

    /// Settles whether the directory is encrypted: as the context says that the archive being rewritten was, or else as
    /// the archive's options ask. The outcome is written back into those options.
    void initialize(VXArchiveContext* context);
    /// The method of the directory, and so of every entry; null when the directory stays readable.
    CryptoMethod* getCentralMethod() const { return m_centralMethod; }

    /// Removes all trace of any earlier encryption from `item`, prepares the one that applies now, and gives the entry
    /// its flags and records. Without a password or a recipient the entry stays unencrypted. Each attempt to write the
    /// entry needs a call of its own. The result refers to `item`, which must outlive it.
    ZipEncryption setEncryptMethod(VXArchiveContext* context, VXItemOptions& options, ZipArchiveItem& item);
    /// The same for the directory; not active without a central method. Adjusts the archive's `comment`.
    ZipEncryption setupDirectory(VXArchiveContext* context, VXString& comment);

    /// Makes the entry an unencrypted one with its real compression method. Its data are not touched.
    static void removeEncryption(ZipArchiveItem& item);
    /// Tells the listeners that `copy` is encrypted as `source` is. Never fails.
    void reportCopy(VXArchiveContext* context, const ZipArchiveItem& source, ZipArchiveItem& copy) const;

private:
    struct Request;
    struct Keys;

    Request chooseMethod(VXItemOptions& options) const;
    Keys askForKeys(VXArchiveContext* context, ZipArchiveItem* item, const Request& request) const;
    ZipEncryption setupPasswordEncryption(VXArchiveContext* context, const Request& request, ZipArchiveItem& item);
    void createCentralMethod(VXArchiveContext* context, VXArchiveOptionsCD& options);
    ZipEncryption setupStrongEncryption(VXArchiveContext* context, const Request& request, ZipArchiveItem& item);
    CryptoMethodCache::Entry findMethod(VXArchiveContext* context, const Request& request, ZipArchiveItem& item);
    CryptoMethodPtr createMethod(VXArchiveContext* context, ZipArchiveItem* item, const Request& request,
                                 const Keys& keys) const;
    ZipEncryption setupWinZipAes(VXArchiveContext* context, const Request& request, const Keys& keys,
                                 ZipArchiveItem& item) const;
    void reportUnusable(VXArchiveContext* context, ZipArchiveItem* item, const VXCertificateList& recipients) const;

    VXArchiveRootFolder& m_archive;
    ZipDS& m_signatures;
    CryptoMethodPtr m_centralMethod;
    VXPtr<CryptInfo> m_sourceInfo; ///< Only when the archive being rewritten has a key provider.
    VXPtr<CryptoMethodCache> m_methods;
    std::mutex m_lock; ///< Guards the cache, and lets one thread at a time ask the listener.
};
