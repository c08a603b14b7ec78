#pragma once

#include "VXCertTool/Options.h"

#include <Arcavel/VXCertificateStore.h>

#include <optional>

namespace certtool {

struct StoreKind {
    const char* name;
    VXUINT32 kind;
};

inline constexpr StoreKind kMyStore{"MY", VX_STORE_MY};
inline constexpr StoreKind kAddressBookStore{"AddressBook", VX_STORE_ADDRESSBOOK};
inline constexpr StoreKind kCaStore{"CA", VX_STORE_CA};
inline constexpr StoreKind kRootStore{"ROOT", VX_STORE_ROOT};
/// In the order in which the issuer of a CRL is looked for.
inline constexpr StoreKind kStoreKinds[] = {kRootStore, kCaStore, kMyStore, kAddressBookStore};

/// An open store of the database, and what messages say of it.
struct Store {
    const char* name;
    VXString fileName;
    VXCertificateStorePtr certificates;

    VXCertificateStoreUpdate& update() const { return *vx_qi<VXCertificateStoreUpdate>(certificates); }
    /// "MY in the database: /path".
    VXString place() const;
};

/// Points the store that the options name, or else all four, at the -database file.
void setDatabaseEnvironment(const Options& options);
/// Ends the run when -database names a folder or, with `mustExist`, nothing.
void checkDatabaseFile(const Options& options, bool mustExist);
/// Ends the run when the store cannot be opened; an unknown name raises.
Store openStore(VXSession* session, const char* name);

/// What a certificate file holds ("-": standard input), with the private key of `keyFile` when that is another file.
/// Nothing when a file cannot be read or holds none of it, and, after a message that says so, when a file is empty,
/// the passphrase does not open it, or the key belongs to none of its certificates. `explained`, where given, tells
/// whether one of the last two, which the message named, was why.
VXCertificateStorePtr readCertificateFile(VXSession* session, const char* file, const char* keyFile = nullptr,
                                          bool* explained = nullptr);

/// The certificates that the first argument and -thumbprint select: those of the file of that name, or else those of
/// the store that have the name. They need not be the store's own objects. Nothing, after a message, when the file
/// holds no certificates.
std::optional<VXCertificateList> findCerts(VXSession* session, const Options& options, const Store& store);
/// The store's own object for the first of `selected` that it holds, or an empty pointer.
VXCertificatePtr findStored(const Store& store, const VXCertificateList& selected);
void printNotFound(const Options& options, const Store& store);

/// The CRLs in `store` that `issuer` signed; all of them for null.
std::vector<VXCRLPtr> crlsOf(const VXCertificateStore* store, const VXCertificate* issuer = nullptr);

} // namespace certtool
