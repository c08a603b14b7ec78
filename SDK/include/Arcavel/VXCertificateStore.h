#pragma once

#include <Arcavel/VXCRL.h>
#include <Arcavel/VXPersistMemory.h>

class VXStream;

/// @name The flag word that opens a store: a kind, and where its certificates come from
/// @{
inline constexpr VXUINT32 VX_STORE_KIND_MASK = 0xFFFF;
inline constexpr VXUINT32 VX_STORE_MY = 1; ///< The user's own certificates, with their private keys.
inline constexpr VXUINT32 VX_STORE_ADDRESSBOOK = 2;
inline constexpr VXUINT32 VX_STORE_CA = 4;
inline constexpr VXUINT32 VX_STORE_ROOT = 5;
inline constexpr VXUINT32 VX_STORE_MEMORY = 0x20;
inline constexpr VXUINT32 VX_STORE_FILE = 0x21;

inline constexpr VXUINT32 VX_STORE_USER = 0x10000;    ///< No effect on UNIX.
inline constexpr VXUINT32 VX_STORE_MACHINE = 0x20000; ///< No effect on UNIX.
inline constexpr VXUINT32 VX_STORE_DATABASE = 0x40000;
inline constexpr VXUINT32 VX_STORE_OPENPGP = 0x80000;
inline constexpr VXUINT32 VX_STORE_SOURCE_MASK = 0xF0000;
inline constexpr VXUINT32 VX_STORE_BY_NAME = 0x40000000;      ///< The kind is "MY", "AddressBook", "CA" or "ROOT".
inline constexpr VXUINT32 VX_STORE_ADD_DATABASE = 0x80000000; ///< A memory store also shows the stored certificates.

/// The four stores as users see them, from all their sources. Each is one object for the whole session.
inline constexpr VXUINT32 VX_STORE_ALL_MY = VX_STORE_SOURCE_MASK | VX_STORE_MY;
inline constexpr VXUINT32 VX_STORE_ALL_ADDRESSBOOK = VX_STORE_SOURCE_MASK | VX_STORE_ADDRESSBOOK;
inline constexpr VXUINT32 VX_STORE_ALL_CA = VX_STORE_USER | VX_STORE_MACHINE | VX_STORE_CA;
inline constexpr VXUINT32 VX_STORE_ALL_ROOT = VX_STORE_USER | VX_STORE_MACHINE | VX_STORE_ROOT;
/// @}

/// @name Which certificates an iterator gives
/// A certificate must pass every bit that is set; the two type bits together mean both types.
/// @{
inline constexpr VXUINT32 VX_CERTS_ALL = 0;
inline constexpr VXUINT32 VX_CERTS_X509 = VX_CERT_TYPE_X509;
inline constexpr VXUINT32 VX_CERTS_OPENPGP = VX_CERT_TYPE_OPENPGP;
inline constexpr VXUINT32 VX_CERTS_WITH_PRIVATE_KEY = 0x10;
inline constexpr VXUINT32 VX_CERTS_ZIP_RECIPIENTS = 0x100;
inline constexpr VXUINT32 VX_CERTS_OPENPGP_RECIPIENTS = 0x200;
inline constexpr VXUINT32 VX_CERTS_ZIP_SIGNERS = 0x400;
inline constexpr VXUINT32 VX_CERTS_OPENPGP_SIGNERS = 0x800;
inline constexpr VXUINT32 VX_CERTS_PERSONAL = 0x1000; ///< Those with a private key.
/// For `select`: one criterion that matches is enough.
inline constexpr VXUINT32 VX_CERTS_MATCH_ANY = 0x80000000;
/// @}

/// What `add` does when the database has a certificate with the same issuer and serial number.
enum VX_STORE_ADD : VXUINT32 {
    VX_STORE_ADD_ALWAYS = 4, ///< Keeps both, unless they are equal.
    VX_STORE_ADD_NEWER = 6,  ///< Keeps the one whose validity starts later, or else the stored one.
};

/// Certificates in a stable order, without duplicates. Thread-safe; iterators are snapshots.
///
/// The persistent form is a DER PKCS #7 bundle of the X.509 certificates and the CRLs; `load` also takes PEM, and
/// replaces the content. A database that cannot be read raises VX_E_CERT_OPEN_STORE, one that cannot be written
/// VX_E_CERT_SAVE_STORE; one that does not exist is empty.
class VXCertificateStore : public VXInterface<VXCertificateStore, VX_IID_CERTIFICATE_STORE, VXPersistentObject> {
public:
    /// Matches a certificate whose item `type` is `data`. Names and mail addresses are compared as wide text without a
    /// terminator, the addresses without regard to case; the rest as blobs. `length` counts bytes; 0 matches all.
    struct VXSelect {
        VXUINT32 type;
        VXUINT32 length;
        const void* data;
    };

    /// The certificates that pass the VX_CERTS `flags`.
    virtual VXCertificateList getCertificates(VXUINT32 flags = VX_CERTS_ALL) const = 0;
    VXCertificateIteratorPtr getIterator(VXUINT32 flags = VX_CERTS_ALL) const;
    /// Those of them that match the criteria.
    VXCertificateIteratorPtr select(VXUINT32 count, const VXSelect* criteria, VXUINT32 flags) const;
    // These give the first that matches, or an empty pointer.
    VXCertificatePtr findByID(VXBytes issuer, VXBytes serial) const;
    VXCertificatePtr findByPublicKeyHash(VXBytes hash, VXUINT32 hashAlg) const;

    /// Returns the certificate as the store now holds it; `added` gets 0 when it was there already, else 1.
    ///
    /// A database store writes it, and its private key under a new passphrase from the key-password listener. There
    /// the result is empty when MY is given a certificate without a key, or AddressBook or CA one with a key.
    virtual VXCertificatePtr add(VXCertificate* certificate, VXUINT32 mode = VX_STORE_ADD_NEWER,
                                 VXUINT32* added = nullptr) = 0;
    /// Takes in the certificates and CRLs of `other`, which may be null, in memory only. A database is not read now:
    /// it shows through for as long as this store lives.
    virtual void append(const VXCertificateStore* other) = 0;
};

using VXCertificateStorePtr = VXPtr<VXCertificateStore>;

/// The rest of what can be changed in a store, and its CRLs. Every store has it.
class VXCertificateStoreUpdate : public VXInterface<VXCertificateStoreUpdate, VX_IID_CERTIFICATE_STORE_UPDATE> {
public:
    /// Names the X.509 certificate, and the equal one in this store if there is one.
    virtual void setFriendlyName(VXCertificate* certificate, VXCSTR name) = 0;
    /// False when it is not there. A stored private key goes with the last certificate that uses it.
    virtual VXBOOL remove(const VXCertificate* certificate) = 0;

    /// As `VXCertificateStore::add`. A database store refuses a CRL whose issuer it does not hold.
    virtual VXCRLPtr addCRL(VXCRL* crl, VXUINT32* added = nullptr) = 0;
    virtual VXBOOL removeCRL(const VXCRL* crl) = 0;
    /// The CRLs that `issuer` signed; all of them for null.
    virtual VXCRLIteratorPtr getCRL(const VXCertificate* issuer) const = 0;
    /// The certificate of this store that signed `crl`, or an empty pointer.
    virtual VXCertificatePtr getIssuerCRL(const VXCRL* crl) const = 0;
};

/// Opens a store. Kind 0 is taken from `name`, and is VX_STORE_MEMORY without one. For VX_STORE_FILE `name` is the
/// file, and the result is empty when that cannot be read. Opening neither needs nor creates a database.
VXCertificateStorePtr vxCreateCertificateStore(VXSession* session, VXUINT32 flags, VXCSTR name = nullptr);
/// A new memory store, empty unless `flags` has VX_STORE_ADD_DATABASE. `source` is not used.
VXCertificateStorePtr vxCreateCertificateMemStore(VXSession* session, VXCertificateStore* source, VXUINT32 flags);

/// A memory store of what `data` holds, in its order: PKCS #12, PKCS #7, certificates and CRLs in DER or PEM, or
/// OpenPGP keys. A private key in `key` (DER or PEM), or else in `data`, goes to the certificate that it belongs to.
/// Passphrases are asked of the key-password listener, which is shown `label`.
///
/// Empty for junk, for a wrong passphrase, and when a separate `key` fits none of the certificates; `passphraseWrong`,
/// when given, tells the second from the others (a protected file that was changed reads as one). Empty `data` is an
/// invalid parameter.
VXCertificateStorePtr vxCreateCertificate(VXSession* session, VXBytes data, VXBytes key = {}, VXCSTR label = nullptr,
                                          bool* passphraseWrong = nullptr);
/// The same from files, of which `keyFile` may be null or empty. A file that cannot be read raises.
VXCertificateStorePtr vxCreateCertificateFromFile(VXSession* session, VXCSTR certificateFile, VXCSTR keyFile = nullptr);

/// The certificate of `store` that is equal to `certificate` in its whole encoding, or an empty pointer.
VXCertificatePtr vxFindCertificate(const VXCertificateStore* store, const VXCertificate* certificate);
/// The certificates of `source` that match all the criteria, or with `any` at least one.
VXCertificateIteratorPtr vxSelectIter(VXCertificateIterator* source, VXUINT32 count,
                                      const VXCertificateStore::VXSelect* criteria, VXBOOL any);
/// The database file of a database store, whether it exists or not; null for any other store.
VXCSTR vxGetFileNameUNIXDB(const VXCertificateStore* store);

inline constexpr VXUINT32 VX_EXPORT_PEM = 0x2;
/// Encodes a certificate and its private key as PKCS #12 under `password`, which may be empty. Returns a status:
/// VX_E_CRYPTO_EXPORT_KEY when the key cannot be had.
VXUINT32 vxExportCertificatePKCS12(VXSession* session, VXCertificate* certificate, VXBuffer& out, VXCSTR password,
                                   VXUINT32 flags);
/// The same into a file that only its owner can read. No file is left after a failure.
VXUINT32 vxExportCertificatePKCS12(VXSession* session, VXCertificate* certificate, VXCSTR fileName, VXCSTR password,
                                   VXUINT32 flags);

/// @name What a session builds its stores from
/// None of these calls the session, so its lock may be held.
/// @{
VXCertificateStorePtr vxCreateStoreCollection(VXSession* session);
/// The database store of the kind in `flags`. Its file is named by the kind's environment variable as it is now.
VXCertificateStorePtr vxCreateDatabaseStore(VXSession* session, VXUINT32 flags);
/// A memory store of the keys of an OpenPGP key ring.
VXCertificateStorePtr vxCreateKeyRingStore(VXSession* session, VXStream* ring);
/// What X.509 chains are verified against: the certificates and CRLs that the two stores hold now.
VXPtr<VXObject> vxCreateTrustStore(const VXCertificateStore* root, const VXCertificateStore* ca);
/// @}
