#pragma once

#include <Arcavel/VXObject.h>

class VXString;

enum VX_CERT_STORE_DATA_TYPE : VXUINT32 {
    VX_STORE_DATA_LOCAL = 0,
    VX_STORE_DATA_LDAP = 1, ///< A directory or a key server.
};

/// The flag of a store record without which it is not searched.
inline constexpr VXUINT32 VX_STORE_DATA_ENABLED = 0x1;

/// The flags of a certificate configuration: which built-in directories the user has removed.
enum VX_CERT_CONFIG_FLAGS : VXUINT32 {
    VX_CERT_CONFIG_NO_RETIRED_DIRECTORY = 0x1, ///< No record belongs to it.
    VX_CERT_CONFIG_NO_DEFAULT_DIRECTORY = 0x2,
};

/// The index at which `addStore` appends.
inline constexpr VXUINT32 VX_CERT_CONFIG_APPEND = 0xFFFFFFFF;

/// A named record. Texts are copied, and are null while unset.
class VXProfileData : public virtual VXObject {
public:
    virtual VXCSTR getName() const = 0;
    virtual void setName(VXCSTR name) = 0;
    virtual VXCSTR getDescription() const = 0;
    virtual void setDescription(VXCSTR description) = 0;
};

/// A place in which certificates are looked for.
class VXCertStoreData : public VXInterface<VXCertStoreData, VX_IID_CERT_STORE_DATA, VXProfileData> {
public:
    virtual VXUINT32 getFlags() const = 0;
    virtual void setFlags(VXUINT32 flags) = 0;
    /// A VX_CERT_STORE_DATA_TYPE.
    virtual VXUINT32 getType() const = 0;
};

/// The arguments of `vxCreateCertificateStore`. No open flags and no location stand for the session's own stores.
class VXCertStoreLocalData : public VXInterface<VXCertStoreLocalData, VX_IID_CERT_STORE_LOCAL_DATA, VXCertStoreData> {
public:
    virtual VXUINT32 getOpenFlags() const = 0;
    virtual void setOpenFlags(VXUINT32 flags) = 0;
    virtual VXCSTR getLocation() const = 0;
    virtual void setLocation(VXCSTR location) = 0;
};

/// How to reach a directory or a key server.
class VXLdapConnectData : public VXInterface<VXLdapConnectData, VX_IID_LDAP_CONNECT_DATA, VXCertStoreData> {
public:
    virtual VXCSTR getServer() const = 0;
    virtual void setServer(VXCSTR server) = 0;
    virtual VXUINT32 getPort() const = 0;
    /// 0 stands for the standard LDAP port.
    virtual void setPort(VXUINT32 port) = 0;
    virtual void getLogin(VXString& user, VXString& password) const = 0;
    virtual void setLogin(VXCSTR user, VXCSTR password) = 0;
    virtual VXCSTR getBase() const = 0;
    virtual void setBase(VXCSTR base) = 0;
    virtual VXUINT32 getTimeout() const = 0;
    virtual void setTimeout(VXUINT32 timeout) = 0;
    virtual VXUINT32 getConnectFlags() const = 0;
    virtual void setConnectFlags(VXUINT32 flags) = 0;
};

using VXCertStoreDataPtr = VXPtr<VXCertStoreData>;

/// The places in which certificates are looked for, in order. Also a VXPersistMemory, whose blob is XML text.
class VXCertConfigData : public VXInterface<VXCertConfigData, VX_IID_CERT_CONFIG_DATA> {
public:
    virtual VXUINT32 getFlags() const = 0;
    /// A change of the VX_CERT_CONFIG_FLAGS removes the default directory from the list, or brings it back.
    virtual void setFlags(VXUINT32 flags) = 0;

    /// A new record of a VX_CERT_STORE_DATA_TYPE, not yet listed. Another type raises VX_E_INVALID_PARAMETER.
    virtual VXCertStoreDataPtr createStore(VXCSTR name, VXUINT32 type) = 0;
    /// Inserts before `index`, or appends when that is past the end.
    virtual void addStore(VXCertStoreData* store, VXUINT32 index) = 0;
    /// The first record of that type and exactly that name, with its position when `index` is not null.
    virtual VXCertStoreDataPtr findStore(VXCSTR name, VXUINT32 type, VXUINT32* index) = 0;
    virtual VXUINT32 getStoreCount() const = 0;
    /// Raises VX_E_INVALID_PARAMETER past the end.
    virtual VXCertStoreDataPtr getStore(VXUINT32 index) = 0;
    virtual VXBOOL removeStore(VXCertStoreData* store) = 0;
    virtual void clearStoreList() = 0;
    /// Leaves the local store in the list and, for the graphical program, the default directory.
    virtual void reset() = 0;
};

/// The record of the built-in public directory, which is not searched until it is enabled.
VXCertStoreDataPtr createDefaultStoreLDAP();

/// Whether the user added the record. The default directory counts as such only with `includeDefault`.
VXBOOL isCustomStore(VXCertStoreData* store, bool includeDefault);

/// The VX_CERT_CONFIG_FLAGS bit that removes the record, or 0.
VXUINT32 vxGetRemoveFlagStoreLDAP(VXCertStoreData* store);
