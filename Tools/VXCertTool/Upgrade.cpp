#include "VXCertTool/Commands.h"
#include "VXCertTool/Console.h"
#include "certs/WholeFile.h"
#include "certs/database/DatabaseSchema.h"
#include "certs/database/SQLite.h"
#include "certs/database/SQLite2File.h"
#include "fs/Descriptor.h"

#include <Arcavel/VXEncoding.h>

#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <tuple>

namespace certtool {

namespace {

using Row = SQLite2File::Row;

/// The old layout has the same tables, but holds all bytes as Base64 text.
VXBuffer decoded(const std::optional<std::string>& text)
{
    VXBuffer bytes;
    bytes.resize(text ? vxBase64Decode(bytes, text->c_str(), VX_NPOS) : 0);
    return bytes;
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
        m_target.execute("BEGIN");
        for (const StoreTables& store : VX_DATABASE_STORES) {
            copyCertificates(store);
            copyBlobs(store.crls, VX_DATABASE_CRL_COLUMNS, "CRL", L"CRL");
            if (store.kind == VX_STORE_MY)
                copyBlobs(VX_DATABASE_KEY_TABLE, VX_DATABASE_KEY_COLUMNS, "EncryptedKey", L"private key");
        }
        m_target.execute("COMMIT");
    }

    bool foundTables() const { return m_foundTables; }
    bool isComplete() const { return m_complete; }

private:
    enum Column {
        kType,
        kPublicKeyHash,
        kContent,
        kFriendlyName,
        kKeyDatabase,
    };

    void copyBlobs(const std::string& table, const char* layout, const char* column, VXCSTR what)
    {
        if (!m_source.hasTable(table))
            return;
        copyTable(table, layout, {"Type", "PubKeyHash", column}, what, [&](const Row& row, VXString&) {
            SQLiteStatement(m_target, "INSERT INTO " + table + " VALUES (NULL, ?, ?, ?)", *row[kType],
                            decoded(row[kPublicKeyHash]).bytes(), decoded(row[kContent]).bytes())
                .step();
        });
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
        const std::string friendlyName = row[kFriendlyName].value_or("");
        const VXBuffer der = decoded(row[kContent]);
        const VXCertificatePtr certificate = vxCreateCertificateOpenSSL(
            m_session, der, vxDecodeFriendlyName(vxBytes(friendlyName.data(), friendlyName.size())));
        VX_RAISE_IF(!certificate, VX_E_CERT_OPEN_STORE);
        name = certificate->text();
        SQLiteStatement(
            m_target,
            "INSERT INTO " + table +
                " (Type, PubKeyHash, FriendlyName, Certificate, CertID, PrivateKeyDB) VALUES (?, ?, ?, ?, ?, ?)",
            *row[kType], decoded(row[kPublicKeyHash]).bytes(), friendlyName, der.bytes(),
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
                if (row[kType] && row[kPublicKeyHash] && row[kContent])
                    copied += attempt(what, [&](VXString& name) { insert(row, name); });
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
    // Keys go into the file, so it is private until it is complete.
    const Descriptor file(open(path, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, S_IRUSR | S_IWUSR));
    VX_RAISE_IF(!file, VX_E_CERT_SAVE_STORE);
    SQLiteConnection target(VXString(path), VX_E_CERT_SAVE_STORE);
    Copier copier(session, source, target);
    copier.copyAll();
    if (!copier.foundTables())
        printFormat(L"No certificate tables were found in %1!t!!\n", backup);

    // Only root may give a file away; for anyone else it stays their own.
    std::ignore = fchown(file.get(), old.st_uid, old.st_gid);
    fchmod(file.get(), old.st_mode & ACCESSPERMS);
    return copier.foundTables() && copier.isComplete();
}

} // namespace

bool upgradeDB(VXSession* session, const Options& options)
{
    const char* path = options.database;
    if (!path)
        usage(kMissingArgument);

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
