#pragma once

#include <Arcavel/VXObjectIterator.h>

class VXCertificateStore;
class VXCompressMethod;
class VXCryptoAlg;
class VXPasswordListener;

enum VX_SESSION_PATH : VXUINT32 {
    VX_SESSION_PATH_PROGRAM_FOLDER = 0,
    VX_SESSION_PATH_PGP_SECRET_RING = 1,
    VX_SESSION_PATH_PGP_PUBLIC_RING = 2,
    VX_SESSION_PATH_7Z_LIBRARY = 3,
    VX_SESSION_PATH_CA_FILE = 4, ///< The certificates that the HTTP client trusts.
};

/// @name Session flags
/// @{
inline constexpr VXUINT32 VX_SESSION_DEFAULT = 0x1;          ///< Set in a new session; the engine only stores it.
inline constexpr VXUINT32 VX_SESSION_CRL = 0x2;              ///< Certificate checks consult revocation lists.
inline constexpr VXUINT32 VX_SESSION_OCSP = 0x10;            ///< Certificate checks ask OCSP responders.
inline constexpr VXUINT32 VX_SESSION_REVOCATION_MASK = 0x1A; ///< Both, and a bit that the engine only stores.
inline constexpr VXUINT32 VX_SESSION_FIPS140 =
    0x80; ///< Setting it asks for FIPS 140 mode, which is process-wide and final.
inline constexpr VXUINT32 VX_SESSION_FIPS140_CAPABLE = 0x100; ///< Always reported.
inline constexpr VXUINT32 VX_SESSION_FIPS140_FAILED = 0x200; ///< A request for FIPS 140 mode failed; cannot be cleared.
inline constexpr VXUINT32 VX_SESSION_OPENPGP = 0x2000;       ///< Key rings may serve as stores. Set in a new session.
/// @}

/// @name What `VXSession::createObject` makes
/// @{
inline constexpr VXUINT32 VX_SESSION_OBJECT_MEMORY_STORE = 8;
inline constexpr VXUINT32 VX_SESSION_OBJECT_LDAP = 50;
/// @}

/// The engine's root object for one run: paths, flags, certificate stores and the crypto provider, whose
/// interface ids it answers. Thread-safe. What it makes refers back to it only through `VXWeakPtr<VXSession>`.
class VXSession : public VXInterface<VXSession, VX_IID_SESSION> {
public:
    /// Null when none was given.
    virtual VXCSTR getLocale() const = 0;

    /// Null for a path that was never set. The text is good until that path is set again.
    virtual VXCSTR getPath(VXUINT32 index) const = 0;
    virtual void setPath(VXCSTR path, VXUINT32 index) = 0;

    /// `VX_SESSION_*` bits.
    virtual VXUINT32 getFlags() const = 0;
    /// Clears the bits of `clear`, then sets those of `set`.
    virtual void setFlags(VXUINT32 set, VXUINT32 clear) = 0;

    /// Who is asked for the passphrases of private keys; may be empty.
    virtual VXPtr<VXPasswordListener> getKeyPasswordListener() const = 0;
    virtual void setKeyPasswordListener(VXPasswordListener* listener) = 0;

    /// The built-in methods that have one of the `VX_COMPRESS_CAN_*` bits in `capabilities`; all of them for 0.
    virtual VXPtr<VXObjectIterator<const VXCompressMethod*>> getCompressMethodIterator(VXUINT32 capabilities) = 0;
    /// The provider's algorithms of the classes in `classes`; all of them for 0.
    virtual VXPtr<VXObjectIterator<VXPtr<VXCryptoAlg>>> getCryptoAlgIterator(VXUINT32 classes) = 0;

    /// The store that the `VX_STORE_*` kind and bits in `flags` name; without a kind, the one called `name`.
    /// Each store is opened once and then shared, except that every memory store is new.
    /// Empty when there is no such key ring or database.
    virtual VXPtr<VXCertificateStore> createStore(VXUINT32 flags, VXCSTR name) = 0;
    /// A new collection in memory; with `VX_STORE_ADD_DATABASE` it starts with the store of the same flags.
    virtual VXPtr<VXCertificateStore> createMemStore(VXUINT32 flags) = 0;
    /// What X.509 chains are verified against: the ROOT and CA stores as they were at the first call.
    virtual VXPtr<VXObject> getStoreCA() = 0;

    /// `id` is a `VX_SESSION_OBJECT_*` value; any other gives an empty pointer.
    virtual VXPtr<VXObject> createObject(VXUINT32 id) = 0;
};

/// Opens no file, database or connection. `locale` may be null.
VXPtr<VXSession> vxCreateSession(VXCSTR locale = nullptr);
