/*
 * Keeps one store's certificates and CRLs in an SQLite database, with private keys encrypted in a
 * table that the stores share. Reads start in beginReading() and changes in beginChange(); a
 * change lasts only if it reaches its COMMIT, since closing the connection on an early return or
 * an exception rolls it back. Rows become certificate objects in readRows(), which goes through a
 * cache guarded by a mutex. Certificates and keys are joined by the hash of the public key, so one
 * key row can serve several certificates, and is deleted only when no store needs it.
 */
#include "certs/database/UNIXDB.h"

#include "certs/KeyPassphrase.h"
#include "certs/database/SQLite.h"
#include "certs/x509/EncryptedKey.h"
#include "certs/x509/X509CRLOpenSSL.h"
#include "certs/x509/X509CertOpenSSL.h"
#include "core/ScopeExit.h"
#include "crypto/AlgorithmTable.h"
#include "fs/FileSystem.h"

#include <Arcavel/VXDate.h>
#include <Arcavel/VXHash.h>
#include <Arcavel/VXListeners.h>
#include <Arcavel/VXSession.h>

#include <algorithm>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace std::string_literals;

namespace {

// The result refers to the entry in VX_DATABASE_STORES itself, which is why UNIXDB can keep it as
// a reference. An unknown kind raises.
const StoreTables& tablesOf(VXUINT32 kind)
{
    const auto* tables = std::ranges::find(VX_DATABASE_STORES, kind, &StoreTables::kind);
    VX_RAISE_IF(tables == std::end(VX_DATABASE_STORES), VX_E_INVALID_PARAMETER);
    return *tables;
}

// A non-empty environment variable names the whole file and wins. Otherwise the file lies in the
// user's directory, or in /usr/local if there is none; "/" gives "/certificates.db", without a
// second slash.
VXString locateDatabase(const StoreTables& tables)
{
    if (const char* named = std::getenv(tables.fileVariable); named && *named)
        return VXString(named);
    VXString folder;
    if (!g_pFileSystem->getUserDirectory(folder) || folder.isEmpty())
        folder = L"/usr/local";
    return folder + (folder.endsWith(L'/') ? L"" : L"/") + L"certificates.db";
}

/// The condition on the rows of a store that have a private key; null for a store that holds none.
const char* keyHoldersOf(VXUINT32 kind)
{
    // The text is pasted into SQL both as a condition and as a result column. "1" holds for every
    // row, as accepts() admits nothing without a key to this store; in the root store insertRow()
    // marks the rows that have one.
    if (kind == VX_STORE_MY)
        return "1";
    return kind == VX_STORE_ROOT ? "PrivateKeyDB IS NOT NULL" : nullptr;
}

// Looks through the tables of all stores that can hold keys, skipping those not created yet. The
// row being deleted must already be gone, or it would count as a user of its own key.
bool isKeyInUse(SQLiteConnection& connection, VXBytes keyHash)
{
    return std::ranges::any_of(VX_DATABASE_STORES, [&](const StoreTables& tables) {
        const char* holders = keyHoldersOf(tables.kind);
        return holders && connection.hasTable(tables.certificates) &&
               SQLiteStatement(connection,
                               "SELECT 1 FROM "s + tables.certificates + " WHERE PubKeyHash = ? AND " + holders,
                               keyHash)
                   .step();
    });
}

bool createPrivateFile(const VXString& fileName)
{
    // With O_EXCL the call fails if another process has just made the file. The result is then
    // false, and beginChange() will not delete a file that is not its own.
    const int descriptor = open(vxNarrow(fileName).c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, S_IRUSR | S_IWUSR);
    if (descriptor < 0)
        return false;
    close(descriptor);
    return true;
}

VXDate startOf(const VXCertificate& certificate)
{
    VXDate start;
    certificate.getDate(start, VX_CERT_NOT_BEFORE);
    return start;
}

// Strictly later here, but "not later" in standsFor(), so the two never both hold: with a stored
// start on day 5, a candidate from day 5 is dropped in favour of the stored one, and one from day
// 6 replaces it.
bool supersedes(const VXCertificate& newer, const VXCertificate& older, VXUINT32 mode)
{
    return mode == VX_STORE_ADD_NEWER && startOf(older) < startOf(newer) &&
           older.getCertificateID() == newer.getCertificateID();
}

/// Whether `stored` makes it needless to store `candidate`.
bool standsFor(const VXCertificate& stored, const VXCertificate& candidate, VXUINT32 mode)
{
    if (mode != VX_STORE_ADD_NEWER)
        return stored.isEqual(&candidate);
    return startOf(candidate) <= startOf(stored) && stored.getCertificateID() == candidate.getCertificateID();
}

// Lower case makes the hash the same for "Bob" and "BOB". An empty text has no hash, so its column
// becomes NULL.
VXBuffer searchHashOf(VXString text)
{
    const std::string utf8 = vxNarrow(text.toLower(), VX_CP_UTF8);
    return utf8.empty() ? VXBuffer() : vxDigestOf(VX_HASH_ALG_SHA1, vxBytes(utf8.data(), utf8.size()));
}

} // namespace

// The file name is worked out from m_tables, so m_tables must stay declared before m_fileName in
// the class.
UNIXDB::UNIXDB(VXSession* session, VXUINT32 kind)
    : m_session(session), m_tables(tablesOf(kind)), m_fileName(locateDatabase(m_tables))
{}

/// A file that is there but cannot be reached counts as existing, so that opening it reports the fault.
VXBOOL UNIXDB::exists() const
{
    struct stat status {};
    return stat(vxNarrow(m_fileName).c_str(), &status) == 0 || (errno != ENOENT && errno != ENOTDIR);
}

SQLiteConnection UNIXDB::beginReading() const
{
    SQLiteConnection connection(m_fileName, VX_E_CERT_OPEN_STORE);
    // One transaction around all the queries shows them the same state, so a key cannot vanish
    // between reading its certificate's row and reading the key. It needs no COMMIT, as nothing
    // was changed.
    connection.execute("BEGIN");
    return connection;
}

SQLiteConnection UNIXDB::beginChange() const
{
    // SQLite would create the file readable for all, and it holds private keys. If this fails, so does the opening.
    const bool created = !exists() && createPrivateFile(m_fileName);
    // An empty file that SQLite could not open (its paths are short) would make the next run fail to read.
    ScopeExit discard([&] {
        if (created)
            unlink(vxNarrow(m_fileName).c_str());
    });
    SQLiteConnection connection(m_fileName, VX_E_CERT_SAVE_STORE);
    // From here on the file stays even if a later step fails: SQLite takes an empty file for an
    // empty database.
    discard.dismiss();
    // secure_delete overwrites deleted content with zeros, so that removed keys do not linger in
    // the file. IMMEDIATE takes the write lock at once: what the caller then reads cannot be
    // changed by another process before it writes.
    connection.execute("PRAGMA secure_delete = ON; BEGIN IMMEDIATE");
    // The tables are created inside the transaction, so a change that is given up leaves none
    // behind.
    const auto create = [&](const char* table, const char* columns) {
        connection.execute("CREATE TABLE IF NOT EXISTS "s + table + " " + columns);
    };
    create(m_tables.certificates, VX_DATABASE_CERTIFICATE_COLUMNS);
    create(m_tables.crls, VX_DATABASE_CRL_COLUMNS);
    create(VX_DATABASE_KEY_TABLE, VX_DATABASE_KEY_COLUMNS);
    return connection;
}

VXCertificateList UNIXDB::getCertificates()
{
    if (!exists())
        return {};
    SQLiteConnection connection = beginReading();
    VXCertificateList certificates;
    for (const Row& row : readRows(connection))
        certificates.push_back(row.certificate);
    return certificates;
}

std::vector<UNIXDB::Row> UNIXDB::readRows(SQLiteConnection& connection)
{
    if (!connection.hasTable(m_tables.certificates))
        return {};
    // Without a key table, or in a store that holds no keys, the last column is the constant 0 and
    // no key is looked up.
    const char* holders = connection.hasTable(VX_DATABASE_KEY_TABLE) ? keyHoldersOf(m_tables.kind) : nullptr;
    enum Column {
        kId,
        kKeyHash,
        kCertificate,
        kFriendlyName,
        kHasKey
    };
    // The columns must keep the order of the enum above. The order by ID matters to add(), which
    // takes the last row for the one it has just inserted.
    SQLiteStatement query(connection, "SELECT ID, PubKeyHash, Certificate, FriendlyName, "s +
                                          (holders ? holders : "0") + " FROM " + m_tables.certificates +
                                          " ORDER BY ID");
    std::vector<Row> rows;
    while (query.step()) {
        const VXBuffer key = query.number(kHasKey) ? readKey(connection, query.bytes(kKeyHash)) : VXBuffer();
        // One damaged row must not put the others out of reach.
        if (auto certificate = certificateOf(query.bytes(kCertificate), query.bytes(kFriendlyName), key))
            rows.push_back({query.number(kId), VXBuffer(query.bytes(kKeyHash)), std::move(certificate)});
    }
    return rows;
}

// Of several keys with the same hash, the one with the highest ID wins; with none the result is
// empty.
VXBuffer UNIXDB::readKey(SQLiteConnection& connection, VXBytes keyHash) const
{
    SQLiteStatement query(
        connection, "SELECT EncryptedKey FROM "s + VX_DATABASE_KEY_TABLE + " WHERE PubKeyHash = ? ORDER BY ID DESC",
        keyHash);
    return query.step() ? VXBuffer(query.bytes(0)) : VXBuffer();
}

VXPtr<X509CertOpenSSL> UNIXDB::certificateOf(VXBytes der, VXBytes friendlyName, VXBytes encryptedKey)
{
    std::string content;
    for (const VXBytes column : {der, friendlyName, encryptedKey})
        content.append(column.begin(), column.end());

    const std::scoped_lock guard(m_cacheLock);
    // A new content gets a null entry first. If decoding fails the entry stays null, which makes
    // readRows() skip the row, and the next read tries again. The lock is held while decoding, so
    // two threads cannot make two objects for one row.
    VXPtr<X509CertOpenSSL>& certificate = m_cache[content];
    if (!certificate && (certificate = X509CertOpenSSL::decode(m_session.get(), der))) {
        certificate->setFriendlyName(vxDecodeFriendlyName(friendlyName));
        certificate->attachEncryptedKey(encryptedKey);
    }
    return certificate;
}

VXCertificatePtr UNIXDB::add(VXCertificate& certificate, VXUINT32 mode, VXBOOL& added)
{
    added = false;
    if (!accepts(certificate))
        return nullptr;
    const auto isStandIn = [&](const VXCertificate* stored) { return standsFor(*stored, certificate, mode); };
    // The passphrase is not asked for nothing, nor while other processes are locked out; hence the second look.
    const VXCertificateList before = getCertificates();
    if (const auto stored = std::ranges::find_if(before, isStandIn); stored != before.end())
        return *stored;
    // This may ask the user and may raise, so it comes before the write lock is taken.
    const VXBuffer encryptedKey = protectKey(certificate);

    SQLiteConnection connection = beginChange();
    const std::vector<Row> rows = readRows(connection);
    // This look is the one that decides, because nobody else can write now. Returning here rolls
    // back, so `added` stays false and the file is unchanged.
    if (const auto stored = std::ranges::find_if(rows, isStandIn, &Row::certificate); stored != rows.end())
        return stored->certificate;
    // Deleting the old rows and inserting the new one share a transaction, so a failure in between
    // keeps the old certificate.
    for (const Row& row : rows) {
        if (supersedes(certificate, *row.certificate, mode))
            deleteRow(connection, row);
    }
    insertRow(connection, certificate, encryptedKey);
    // Reading the row back puts its object in the cache, so the caller gets the one that later
    // reads return too. Done before the COMMIT, a failure here still stores nothing.
    const VXCertificatePtr stored = readRows(connection).back().certificate;
    connection.execute("COMMIT");
    added = true;
    return stored;
}

VXBOOL UNIXDB::accepts(const VXCertificate& certificate) const
{
    if (certificate.getType() != VX_CERT_TYPE_X509)
        return false;
    // A certificate with a key needs a store that can hold keys; one without may go anywhere but
    // VX_STORE_MY. The root store takes both.
    return certificate.hasPrivateKey() ? keyHoldersOf(m_tables.kind) != nullptr : m_tables.kind != VX_STORE_MY;
}

/// Empty for a certificate without a private key.
VXBuffer UNIXDB::protectKey(VXCertificate& certificate) const
{
    if (!certificate.hasPrivateKey())
        return {};
    const VXPtr<VXSession> session = m_session.get();
    const EVP_PKEY_Auto key = vxGetPrivateKeyHandle(session, certificate);
    const auto passphrase =
        vxAskKeyPassphrase(session, certificate.text(), VX_PASSWORD_FOR_ENCRYPT | VX_PASSWORD_SUBJECT_KEY);
    // Without a passphrase the whole add() fails, rather than storing the certificate without its
    // key.
    VX_RAISE_IF(!passphrase, VX_E_CERT_SAVE_STORE, "no passphrase was given for the private key");
    return vxEncryptPrivateKey(key.get(), *passphrase);
}

void UNIXDB::insertRow(SQLiteConnection& connection, const VXCertificate& certificate,
                       const VXBuffer& encryptedKey) const
{
    const VXBuffer keyHash = certificate.blob(VX_CERT_PUBLIC_KEY_HASH);
    const VXString commonName = certificate.text(VX_CERT_COMMON_NAME);
    const VXString address = certificate.text(VX_CERT_EMAIL);
    const bool hasKey = !encryptedKey.isEmpty();
    // The values must follow the order of the column list. Empty ones are stored as NULL, and
    // keyHoldersOf() relies on that for PrivateKeyDB: it is NULL exactly when there is no key.
    SQLiteStatement(
        connection,
        "INSERT INTO "s + m_tables.certificates +
            " (Type, PubKeyHash, CNHash, CommonName, EmailHash, EMAIL, CertID, FriendlyName, KeyUsage, Certificate, "
            "PrivateKeyDB) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
        VX_CERT_TYPE_X509, keyHash, searchHashOf(commonName), vxNarrow(commonName, VX_CP_UTF8), searchHashOf(address),
        vxNarrow(address, VX_CP_UTF8), vxEncodeCertID(certificate.getCertificateID()),
        vxEncodeFriendlyName(vx_qi<X509CertOpenSSL>(&certificate)->getFriendlyName()),
        certificate.number(VX_CERT_KEY_USAGE), certificate.getEncoded(), hasKey ? vxNarrow(m_fileName, VX_CP_UTF8) : "")
        .step();
    if (hasKey) {
        // Replacing leaves one key row for each hash. Certificates of other stores with the same
        // public key read this row too, so the new passphrase then applies to them as well.
        SQLiteStatement(connection, "DELETE FROM "s + VX_DATABASE_KEY_TABLE + " WHERE PubKeyHash = ?", keyHash).step();
        SQLiteStatement(connection,
                        "INSERT INTO "s + VX_DATABASE_KEY_TABLE + " (Type, PubKeyHash, EncryptedKey) VALUES (?, ?, ?)",
                        VX_CERT_TYPE_X509, keyHash, encryptedKey)
            .step();
    }
}

void UNIXDB::deleteRow(SQLiteConnection& connection, const Row& row) const
{
    // The certificate's row goes first, so that isKeyInUse() sees only the other users of the key.
    SQLiteStatement(connection, "DELETE FROM "s + m_tables.certificates + " WHERE ID = ?", row.id).step();
    if (row.certificate->hasPrivateKey() && !isKeyInUse(connection, row.keyHash))
        SQLiteStatement(connection, "DELETE FROM "s + VX_DATABASE_KEY_TABLE + " WHERE PubKeyHash = ?", row.keyHash)
            .step();
}

VXBOOL UNIXDB::remove(const VXCertificate& certificate)
{
    if (!exists())
        return false;
    SQLiteConnection connection = beginChange();
    bool removed = false;
    // The rows are all read before the first is deleted, so no query is running over the table
    // while it changes. Every equal row goes, not just the first.
    for (const Row& row : readRows(connection)) {
        if (row.certificate->isEqual(&certificate)) {
            deleteRow(connection, row);
            removed = true;
        }
    }
    connection.execute("COMMIT");
    return removed;
}

void UNIXDB::rename(const VXCertificate& certificate, const VXString& name)
{
    if (!exists())
        return;
    SQLiteConnection connection = beginChange();
    // Every row with this exact encoding is renamed. The name is part of the cache key, so the
    // next read gives a new object.
    SQLiteStatement(connection, "UPDATE "s + m_tables.certificates + " SET FriendlyName = ? WHERE Certificate = ?",
                    vxEncodeFriendlyName(name), certificate.getEncoded())
        .step();
    connection.execute("COMMIT");
}

std::vector<VXCRLPtr> UNIXDB::getCRLs() const
{
    if (!exists())
        return {};
    SQLiteConnection connection = beginReading();
    if (!connection.hasTable(m_tables.crls))
        return {};
    std::vector<VXCRLPtr> crls;
    for (SQLiteStatement query(connection, "SELECT CRL FROM "s + m_tables.crls + " ORDER BY ID"); query.step();) {
        // A CRL that cannot be decoded is left out, and the others are still returned.
        if (VXCRLPtr crl = X509CRLOpenSSL::decode(query.bytes(0)))
            crls.push_back(std::move(crl));
    }
    return crls;
}

VXBOOL UNIXDB::addCRL(const VXCRL& crl, const VXCertificate& issuer)
{
    const VXBuffer der = crl.getEncoded();
    SQLiteConnection connection = beginChange();
    // The search runs under the write lock, so two processes cannot both miss the CRL and insert
    // it twice.
    if (SQLiteStatement(connection, "SELECT 1 FROM "s + m_tables.crls + " WHERE CRL = ?", der).step())
        return false;
    SQLiteStatement(connection, "INSERT INTO "s + m_tables.crls + " (Type, PubKeyHash, CRL) VALUES (?, ?, ?)",
                    VX_CERT_TYPE_X509, issuer.blob(VX_CERT_PUBLIC_KEY_HASH), der)
        .step();
    connection.execute("COMMIT");
    return true;
}

VXBOOL UNIXDB::removeCRL(const VXCRL& crl)
{
    if (!exists())
        return false;
    SQLiteConnection connection = beginChange();
    // All rows are deleted in the first step.
    const bool removed =
        SQLiteStatement(connection, "DELETE FROM "s + m_tables.crls + " WHERE CRL = ? RETURNING ID", crl.getEncoded())
            .step();
    // RETURNING makes step() true only if a row was deleted; a plain DELETE would give false
    // either way. The temporary statement is finalized before this COMMIT, which SQLite refuses
    // while a writing statement is unfinished.
    connection.execute("COMMIT");
    return removed;
}
