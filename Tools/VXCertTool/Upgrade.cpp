#include "VXCertTool/Commands.h"
#include "VXCertTool/Console.h"
#include "certs/WholeFile.h"
#include "certs/database/DatabaseSchema.h"
#include "certs/database/SQLite.h"
#include "certs/database/SQLite2File.h"
#include "certs/x509/X509CertOpenSSL.h"
#include "certs/x509/X509Handles.h"
#include "fs/Descriptor.h"

#include <Arcavel/VXEncoding.h>

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>
#include <sys/stat.h>
#include <tuple>

namespace certtool {

namespace {

using Row = SQLite2File::Row;

constexpr VXUINT32 kDamaged = VX_E_CERT_OPEN_STORE;
/// A SHA-1 digest of the public key, by which keys and certificates find each other.
constexpr std::size_t kKeyHashSize = 20;

/// The old layout has the same tables, but holds all bytes as Base64 text. Only canonical Base64 is taken: a damaged
/// character must not silently cut a certificate, a list or a key short.
VXBuffer decoded(const std::string& text)
{
    std::string characters;
    for (const char character : text) {
        if (!std::isspace(static_cast<VXBYTE>(character)))
            characters += character;
    }
    VXBuffer bytes;
    bytes.resize(vxBase64Decode(bytes, characters.c_str(), VX_NPOS));
    VXBuffer again;
    vxBase64Encode(again, bytes.data(), bytes.size());
    VX_RAISE_IF(bytes.isEmpty() || characters != reinterpret_cast<const char*>(again.data()), kDamaged);
    return bytes;
}

VXBuffer decodedKeyHash(const std::string& text)
{
    VXBuffer hash = decoded(text);
    VX_RAISE_IF(hash.size() != kKeyHashSize, kDamaged);
    return hash;
}

/// The type is a number; SQLite would store damaged text in the INTEGER column as it stands.
const std::string& checkedType(const std::string& type)
{
    VX_RAISE_IF(type.empty() || !std::ranges::all_of(type, [](char c) { return std::isdigit(static_cast<VXBYTE>(c)); }),
                kDamaged);
    return type;
}

/// DER that is followed by anything else is damaged too.
template <class Owner, class Decoder>
Owner decodedWhole(VXBytes der, Decoder decode)
{
    const OpenSSLScope scope;
    LPCBYTE position = der.data();
    Owner object(der.empty() ? nullptr : decode(nullptr, &position, static_cast<long>(der.size())));
    VX_RAISE_IF(!object || position != der.data() + der.size(), kDamaged);
    return object;
}

const char* shownName(VXUINT32 storeKind)
{
    switch (storeKind) {
    case VX_STORE_MY:
        return "MY";
    case VX_STORE_ADDRESSBOOK:
        return "AddressBook";
    case VX_STORE_CA:
        return "CA";
    default:
        return "Root";
    }
}

/// Copies all that it can, and remembers whether anything was left behind.
class Copier {
public:
    Copier(VXSession* session, const SQLite2File& source, SQLiteConnection& target)
        : m_session(session), m_source(source), m_target(target)
    {}

    void copyAll()
    {
        collectCertificates();
        m_target.execute("BEGIN");
        for (const StoreTables& store : VX_DATABASE_STORES) {
            copyCertificates(store);
            copyCRLs(store.crls);
            if (store.kind == VX_STORE_MY)
                copyKeys();
        }
        m_target.execute("COMMIT");
    }

    bool foundTables() const { return m_foundTables; }
    bool isComplete() const { return m_complete; }
    void setIncomplete() { m_complete = false; }

private:
    enum Column {
        kType,
        kPublicKeyHash,
        kContent,
        kFriendlyName,
        kKeyDatabase,
    };

    /// The certificates that parse, as issuers to check signatures with, and the hashes of their keys.
    void collectCertificates()
    {
        for (const StoreTables& store : VX_DATABASE_STORES) {
            if (!m_source.hasTable(store.certificates))
                continue;
            try {
                m_source.forEachRow(store.certificates, {"Certificate"}, [&](const Row& row) {
                    try {
                        X509_Auto certificate = decodedWhole<X509_Auto>(decoded(row[0].value_or("")), d2i_X509);
                        m_certificates.push_back(X509CertOpenSSL::create(m_session, std::move(certificate)));
                    } catch (const VXException&) {
                        // The row's own copy reports it.
                    }
                });
            } catch (const VXException&) {
                // So does the table's.
            }
        }
    }

    /// Damage to a certificate or a list that still parses breaks its signature, when its issuer is here to check it.
    /// The issuer is found by its key identifier, or else by name; a key identifier that names another key marks an
    /// issuer's older certificate.
    void checkSignature(X509* certificate) const
    {
        const ASN1_OCTET_STRING* const keyId = X509_get0_authority_key_id(certificate);
        bool issuerKnown = false;
        for (const VXPtr<X509CertOpenSSL>& issuer : m_certificates) {
            const ASN1_OCTET_STRING* const issuerKeyId = X509_get0_subject_key_id(issuer->getX509());
            const bool bothHaveIds = keyId && issuerKeyId;
            const bool named =
                X509_NAME_cmp(X509_get_subject_name(issuer->getX509()), X509_get_issuer_name(certificate)) == 0;
            if (bothHaveIds ? ASN1_OCTET_STRING_cmp(keyId, issuerKeyId) != 0 : !named)
                continue;
            issuerKnown = true;
            if (X509_verify(certificate, X509_get0_pubkey(issuer->getX509())) == 1)
                return;
        }
        VX_RAISE_IF(issuerKnown, kDamaged);
    }

    /// A list is stored under the hash of its issuer's key.
    void checkSignature(X509_CRL* crl, const VXBuffer& issuerKeyHash) const
    {
        bool issuerKnown = false;
        for (const VXPtr<X509CertOpenSSL>& issuer : m_certificates) {
            const bool hashMatches = issuer->blob(VX_CERT_PUBLIC_KEY_HASH) == issuerKeyHash;
            if (!hashMatches && X509_NAME_cmp(X509_get_subject_name(issuer->getX509()), X509_CRL_get_issuer(crl)) != 0)
                continue;
            issuerKnown = true;
            if (hashMatches && X509_CRL_verify(crl, X509_get0_pubkey(issuer->getX509())) == 1)
                return;
        }
        VX_RAISE_IF(issuerKnown, kDamaged);
    }

    /// A key is reached only through the hash of a certificate's key.
    void checkKeyHolder(const VXBuffer& keyHash) const
    {
        const bool held = std::ranges::any_of(m_certificates, [&](const VXPtr<X509CertOpenSSL>& certificate) {
            return certificate->blob(VX_CERT_PUBLIC_KEY_HASH) == keyHash;
        });
        VX_RAISE_IF(!held, kDamaged);
    }

    void copyCRLs(const std::string& table)
    {
        if (!m_source.hasTable(table))
            return;
        copyTable(table, VX_DATABASE_CRL_COLUMNS, {"Type", "PubKeyHash", "CRL"}, L"CRL",
                  [&](const Row& row, VXString&) {
                      const VXBuffer der = decoded(*row[kContent]);
                      checkSignature(decodedWhole<X509_CRL_Auto>(der, d2i_X509_CRL).get(),
                                     decodedKeyHash(*row[kPublicKeyHash]));
                      insertBlobs(table, row, der);
                  });
    }

    void copyKeys()
    {
        if (!m_source.hasTable(VX_DATABASE_KEY_TABLE))
            return;
        copyTable(VX_DATABASE_KEY_TABLE, VX_DATABASE_KEY_COLUMNS, {"Type", "PubKeyHash", "EncryptedKey"},
                  L"private key", [&](const Row& row, VXString&) {
                      const VXBuffer der = decoded(*row[kContent]);
                      // Without the passphrase only the key's wrapping can be checked, not what it hides.
                      decodedWhole<X509_SIG_Auto>(der, d2i_X509_SIG);
                      checkKeyHolder(decodedKeyHash(*row[kPublicKeyHash]));
                      insertBlobs(VX_DATABASE_KEY_TABLE, row, der);
                  });
    }

    void insertBlobs(const std::string& table, const Row& row, const VXBuffer& content)
    {
        SQLiteStatement(m_target, "INSERT INTO " + table + " VALUES (NULL, ?, ?, ?)", checkedType(*row[kType]),
                        decodedKeyHash(*row[kPublicKeyHash]).bytes(), content.bytes())
            .step();
    }

    void copyCertificates(const StoreTables& store)
    {
        const std::string table = store.certificates;
        if (!m_source.hasTable(table))
            return;
        printFormat(L"\nProcessing the %1!t! store\n", shownName(store.kind));
        copyTable(table, VX_DATABASE_CERTIFICATE_COLUMNS,
                  {"Type", "PubKeyHash", "Certificate", "FriendlyName", "PrivateKeyDB"}, L"certificate",
                  [&](const Row& row, VXString& name) { insertCertificate(table, row, name); });
    }

    void insertCertificate(const std::string& table, const Row& row, VXString& name)
    {
        const VXBuffer der = decoded(*row[kContent]);
        const VXPtr<X509CertOpenSSL> certificate =
            X509CertOpenSSL::create(m_session, decodedWhole<X509_Auto>(der, d2i_X509));
        VX_RAISE_IF(!certificate, VX_E_CERT_OPEN_STORE);
        const std::optional<std::string>& friendlyName = row[kFriendlyName];
        if (friendlyName && !friendlyName->empty()) {
            decoded(*friendlyName);
            const VXString shown = vxDecodeFriendlyName(vxBytes(friendlyName->data(), friendlyName->size()));
            VX_RAISE_IF(shown.isEmpty(), kDamaged);
            certificate->setFriendlyName(shown);
        }
        name = certificate->text();
        checkSignature(certificate->getX509());
        const VXBuffer keyHash = decodedKeyHash(*row[kPublicKeyHash]);
        VX_RAISE_IF(keyHash != certificate->blob(VX_CERT_PUBLIC_KEY_HASH), kDamaged);
        SQLiteStatement(
            m_target,
            "INSERT INTO " + table +
                " (Type, PubKeyHash, FriendlyName, Certificate, CertID, PrivateKeyDB) VALUES (?, ?, ?, ?, ?, ?)",
            checkedType(*row[kType]), keyHash.bytes(), friendlyName.value_or(""), der.bytes(),
            vxEncodeCertID(certificate->getCertificateID()).bytes(), row[kKeyDatabase].value_or(""))
            .step();
    }

    /// `insert(row, name)` may put a better name than `what` in `name`, for the message of its failure.
    template <class Insert>
    void copyTable(const std::string& table, const char* layout, const std::vector<std::string>& columns, VXCSTR what,
                   Insert insert)
    {
        m_foundTables = true;
        if (!createTable(table, layout))
            return;
        unsigned copied = 0;
        attempt(what, [&](VXString&) {
            m_source.forEachRow(table, columns, [&](const Row& row) {
                copied += attempt(what, [&](VXString& name) {
                    // A row without its type, hash or content is of no use, and is most likely damaged.
                    VX_RAISE_IF(!row[kType] || !row[kPublicKeyHash] || !row[kContent], kDamaged);
                    insert(row, name);
                });
            });
        });
        printFormat(L"\tCopied %1!lu! %2!s!s into new store\n", copied, what);
    }

    bool createTable(const std::string& table, const char* layout)
    {
        try {
            m_target.execute("CREATE TABLE " + table + ' ' + layout);
            return true;
        } catch (const VXException& failure) {
            printFormat(L"Failed to create table: %1!t!!\n\tError: %2!lu!\n", table.c_str(), failure.getStatus());
            return m_complete = false;
        }
    }

    template <class Work>
    bool attempt(VXString name, Work work)
    {
        try {
            work(name);
            return true;
        } catch (const VXException&) {
            printFormat(L"Failed to import %1!s! into the new store!\n", name);
            return m_complete = false;
        }
    }

    VXSession* const m_session;
    const SQLite2File& m_source;
    SQLiteConnection& m_target;
    std::vector<VXPtr<X509CertOpenSSL>> m_certificates;
    bool m_foundTables = false;
    bool m_complete = true;
};

std::optional<SQLite2File> openOld(const char* path)
{
    try {
        return SQLite2File(vxReadWholeFile(VXString(path)));
    } catch (const VXException&) {
        printFormat(L"Failed to open old database, %1!t!\n", path);
        return std::nullopt;
    }
}

bool createNew(VXSession* session, const SQLite2File& source, const char* path, const char* backup,
               const struct stat& old)
{
    // Keys go into the file, so it is private, whatever the old file's mode was.
    const Descriptor file(open(path, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, S_IRUSR | S_IWUSR));
    VX_RAISE_IF(!file, VX_E_CERT_SAVE_STORE);
    SQLiteConnection target(VXString(path), VX_E_CERT_SAVE_STORE);
    Copier copier(session, source, target);
    copier.copyAll();
    if (!copier.foundTables())
        printFormat(L"No certificate tables were found in %1!t!!\n", backup);
    try {
        source.checkWhole();
    } catch (const VXException&) {
        printFormat(L"Failed to read all of the old database, %1!t!\n", backup);
        copier.setIncomplete();
    }

    // Only root may give a file away; for anyone else it stays their own.
    std::ignore = fchown(file.get(), old.st_uid, old.st_gid);
    fchmod(file.get(), S_IRUSR | S_IWUSR);
    return copier.foundTables() && copier.isComplete();
}

/// A database reached through a symbolic link is upgraded where it lies, and the link stays.
std::string upgradedPath(const char* path)
{
    struct stat link {};
    if (lstat(path, &link) != 0 || !S_ISLNK(link.st_mode))
        return path;
    char target[PATH_MAX];
    return realpath(path, target) ? target : path;
}

} // namespace

bool upgradeDB(VXSession* session, const Options& options)
{
    if (!options.database)
        usage(kMissingArgument);
    const std::string target = upgradedPath(options.database);
    const char* path = target.c_str();

    // Nothing is touched unless the file is of the old layout: a second run must not replace the backup.
    struct stat status {};
    const std::optional<SQLite2File> source = openOld(path);
    if (!source || stat(path, &status) != 0)
        return false;

    const std::string backup = path + std::string(".old");
    if (std::rename(path, backup.c_str()) != 0) {
        printFormat(L"Failed to rename old database file, %1!t! to %2!t!!\n", path, backup.c_str());
        return false;
    }
    printFormat(L"Old database file saved as %1!t!!\n", backup.c_str());

    try {
        return createNew(session, *source, path, backup.c_str(), status);
    } catch (const VXException&) {
        printFormat(L"Failed to create new database, %1!t!\n", path);
        return false;
    }
}

} // namespace certtool
