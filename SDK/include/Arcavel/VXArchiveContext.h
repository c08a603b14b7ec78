#pragma once

#include <Arcavel/VXArchiveType.h>
#include <Arcavel/VXListeners.h>
#include <Arcavel/VXProgress.h>

class VXArchiveContext;
class VXExtractArchiveFile;
class VXSession;
class VXStream;

/// Item hashes and encryption and signature information are handed to the progress listeners.
inline constexpr VXUINT32 VX_CONTEXT_ITEM_DETAILS = 0x2;

/// @name Names of the objects that the parts of an operation share through its context
/// @{
inline constexpr VXCSTR VX_OBJECT_PASSWORD_CACHE = L"vx_PwdCache";
inline constexpr VXCSTR VX_OBJECT_MY_STORE = L"vx_MyStore";
inline constexpr VXCSTR VX_OBJECT_ADDRESS_BOOK = L"VXAddressBook";
inline constexpr VXCSTR VX_OBJECT_DECRYPT_METHODS = L"vx_DecryptMethods";
inline constexpr VXCSTR VX_OBJECT_ENCRYPT_METHODS = L"vx_EncryptMethods";
inline constexpr VXCSTR VX_OBJECT_CENTRAL_METHOD = L"vx_CentralMethod";
inline constexpr VXCSTR VX_OBJECT_CRYPT_INFO = L"vx_CryptInfo";
/// @}

/// Lets a host application supply the archives that data links name.
class VXArchiveLocator : public VXInterface<VXArchiveLocator, VX_IID_ARCHIVE_LOCATOR> {
public:
    /// An object that answers `VXExtractArchiveFile`, or empty to have the file opened as usual.
    virtual VXPtr<VXObject> locateArchive(VXArchiveContext* context, VXCSTR name, VX_ARCHIVE_TYPE type) = 0;
};

/// The companion of one archive operation: its session, its listeners and what its parts share.
///
/// Thread-safe. The context holds a reference to everything it is given, and null clears. It also answers
/// the interface ids of its session, its locator and its filter, password and split listeners.
class VXArchiveContext : public VXInterface<VXArchiveContext, VX_IID_ARCHIVE_CONTEXT> {
public:
    virtual VXPtr<VXSession> getSession() const = 0;

    /// `VX_CONTEXT_*` bits.
    virtual VXUINT32 getFlags() const = 0;

    /// @name Listeners
    /// A progress listener that is added twice is called twice; removing takes out its first entry.
    /// @{
    virtual void addProgressListener(VXProgressListener* listener) = 0;
    virtual void removeProgressListener(VXProgressListener* listener) = 0;
    virtual void removeProgressListeners() = 0;
    virtual VXUINT32 getProgressListenerCount() const = 0;
    virtual VXPtr<VXProgressListener> getProgressListener(VXUINT32 index) const = 0;

    virtual VXPtr<VXItemFilterListener> getFilterListener() const = 0;
    virtual void setFilterListener(VXItemFilterListener* listener) = 0;
    virtual VXPtr<VXPasswordListener> getPasswordListener() const = 0;
    virtual void setPasswordListener(VXPasswordListener* listener) = 0;
    virtual VXPtr<VXSplitArchiveListener> getSplitListener() const = 0;
    virtual void setSplitListener(VXSplitArchiveListener* listener) = 0;
    virtual VXPtr<VXArchiveLocator> getArchiveLocator() const = 0;
    virtual void setArchiveLocator(VXArchiveLocator* locator) = 0;
    /// @}

    /// @name Notifications
    /// Every progress listener is called, in the order of adding. The answer is the last one that is not `VX_S_OK`.
    /// @{
    virtual VXUINT32 notifyProgressBegin(VXArchiveRootFolder* root, VXArchiveItem* item, VX_PROGRESS kind, VXCSTR text,
                                         VXUINT64 total) = 0;
    virtual VXUINT32 notifyProgress(VXArchiveRootFolder* root, VXArchiveItem* item, VX_PROGRESS kind, VXCSTR text,
                                    VXUINT64 done, VXUINT64 total) = 0;
    /// First hands over any encryption information that `vxSetSecurityInformation` held back.
    virtual VXUINT32 notifyProgressEnd(VXArchiveRootFolder* root, VXArchiveItem* item, VX_PROGRESS kind, VXCSTR text,
                                       VXUINT32 result) = 0;
    /// A step without duration: each listener gets a begin and, at once, the end.
    virtual VXUINT32 notifyProgressResult(VXArchiveRootFolder* root, VXArchiveItem* item, VX_PROGRESS kind, VXCSTR text,
                                          VXUINT32 result) = 0;
    /// Reaches only the listeners that are a `VXProgressListener2`.
    virtual void notifySetObject(VXArchiveRootFolder* root, VXArchiveItem* item, VX_PROGRESS kind, VXUINT32 objectId,
                                 VXObject* object) = 0;
    /// @}

    /// @name Shared objects
    /// Each setter returns what it replaced.
    /// @{
    virtual VXPtr<VXObject> getObject(VXCSTR name) const = 0;
    /// A null name together with a null object removes every named object.
    virtual VXPtr<VXObject> setObject(VXCSTR name, VXObject* object) = 0;

    virtual VXPtr<VXObject> getArchiveObject(VXArchiveRootFolder* root, VXCSTR name) const = 0;
    /// Keeps an object for one archive without keeping the archive alive. A null name removes all objects of
    /// `root`; three nulls remove those of every archive.
    virtual VXPtr<VXObject> setArchiveObject(VXArchiveRootFolder* root, VXCSTR name, VXObject* object) = 0;

    virtual VXPtr<VXStream> getArchiveStream(VXArchiveRootFolder* root) const = 0;
    /// Keeps both the archive and its stream alive.
    virtual VXPtr<VXStream> setArchiveStream(VXArchiveRootFolder* root, VXStream* stream) = 0;
    /// @}

    /// The reader of an archive file: the locator's if it has one, else opened once per name and context.
    virtual VXPtr<VXExtractArchiveFile> openArchiveFile(VXCSTR name, VX_ARCHIVE_TYPE type) = 0;
};

class VXArchiveContext2 : public VXInterface<VXArchiveContext2, VX_IID_ARCHIVE_CONTEXT2, VXArchiveContext> {
public:
    virtual void setFlags(VXUINT32 flags) = 0;
};

/// A context without listeners. `session` must come from `vxCreateSession`.
VXPtr<VXArchiveContext> vxCreateArchiveContext(VXSession* session);

/// Hands what is known about the protection of an item, or without one of the archive, to the progress listeners,
/// if the context has `VX_CONTEXT_ITEM_DETAILS`. `encryption` is a `VXEncryptionInformation` and `authentication`
/// a `VXAuthenticationInformation`; either may be null.
///
/// Tar and OpenPGP archives are encrypted as a whole, so their encryption is held back and sent at the end of
/// every item and directory load. `reset` with a null `encryption` withdraws it.
void vxSetSecurityInformation(VXArchiveContext* context, VXArchiveRootFolder* root, VXArchiveItem* item,
                              VXObject* encryption, VXObject* authentication, bool reset, bool writing);
