#pragma once

#include <Arcavel/VXCertificateStore.h>

/// @name Where a search looks
/// @{
inline constexpr VXUINT32 VX_SEARCH_MY = 0x1;
inline constexpr VXUINT32 VX_SEARCH_ADDRESSBOOK = 0x2;
inline constexpr VXUINT32 VX_SEARCH_ROOT = 0x4;
inline constexpr VXUINT32 VX_SEARCH_NO_ADDED_STORES = 0x8;
inline constexpr VXUINT32 VX_SEARCH_EVERYWHERE = VX_SEARCH_MY | VX_SEARCH_ADDRESSBOOK | VX_SEARCH_ROOT;
/// @}

/// Looks through the session's stores in the order of the VX_SEARCH bits, then through the added ones. A store is
/// opened when it is first searched. An empty argument is an invalid parameter. Not thread-safe.
class VXCertificateSearch : public VXInterface<VXCertificateSearch, VX_IID_CERTIFICATE_SEARCH> {
public:
    virtual void addStore(VXCertificateStore* store) = 0;
    /// Removes the added stores.
    virtual void clearStoreList() = 0;

    // These give the first that matches, or an empty pointer.
    virtual VXCertificatePtr findByID(VXBytes issuer, VXBytes serial, VXUINT32 mask) const = 0;
    virtual VXCertificatePtr findByPublicKeyHash(VXBytes hash, VXUINT32 hashAlg, VXUINT32 mask) const = 0;
    /// All for which `VXCertificate::hasName` holds.
    virtual VXCertificateList findByName(VXCSTR name, VXUINT32 mask) const = 0;
};

using VXCertificateSearchPtr = VXPtr<VXCertificateSearch>;

/// Opens nothing. `flags` must be 0.
VXCertificateSearchPtr vxCreateCertificateSearch(VXSession* session, VXUINT32 flags = 0);
