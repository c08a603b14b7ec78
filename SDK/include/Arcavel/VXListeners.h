#pragma once

#include <Arcavel/VXObject.h>

class VXArchiveRootFolder;
class VXCertificateStore;
class VXStat;

/// Lets the front end veto, rename and replace items as they are added or extracted.
class VXItemFilterListener : public VXInterface<VXItemFilterListener, VX_IID_ITEM_FILTER_LISTENER> {
public:
    enum FILTER_ACTION : VXUINT32 {
        FILTER_ADD = 0,
        FILTER_EXTRACT = 1
    };

    /// `VX_S_OK` lets the item pass, with any change made to `stat`; `VX_E_ABORT` stops the operation;
    /// any other answer skips the item.
    virtual VXUINT32 onFilterItem(VXArchiveRootFolder* root, VXCSTR name, VXStat& stat, FILTER_ACTION action) = 0;

    /// Asked when `name` is taken. `VX_S_OK` replaces what is there, or uses `newName` if that was filled in.
    /// `VX_S_INCREMENT_NAME` asks for a numbered name, `VX_E_ABORT` stops the operation, and any other
    /// answer keeps what is there.
    virtual VXUINT32 onReplaceItem(VXArchiveRootFolder* root, VXCSTR name, const VXStat& existing,
                                   const VXStat& incoming, FILTER_ACTION action, VXString& newName) = 0;
};

class VXItemFilterListener2
    : public VXInterface<VXItemFilterListener2, VX_IID_ITEM_FILTER_LISTENER2, VXItemFilterListener> {
public:
    /// As `onFilterItem`, but may also change `name`.
    virtual VXUINT32 onFilterItem2(VXArchiveRootFolder* root, VXString& name, VXStat& stat, FILTER_ACTION action) = 0;
};

/// @name The request word of `VXPasswordListener::onNeedPassword`
/// @{
inline constexpr VXUINT32 VX_PASSWORD_FOR_DECRYPT = 0x1;  ///< To open existing data; the listener may prompt.
inline constexpr VXUINT32 VX_PASSWORD_FOR_ENCRYPT = 0x2;  ///< The passphrase and recipients that protect new data.
inline constexpr VXUINT32 VX_PASSWORD_FOR_ARCHIVE = 0x10; ///< For the directory: `stat` describes the archive itself.

/// A field that tells a session's key-password listener what `stat` names.
inline constexpr VXUINT32 VX_PASSWORD_SUBJECT_MASK = 0x700;
inline constexpr VXUINT32 VX_PASSWORD_SUBJECT_FILE = 0x100;
inline constexpr VXUINT32 VX_PASSWORD_SUBJECT_KEY = 0x200;
inline constexpr VXUINT32 VX_PASSWORD_SUBJECT_KEY_FILE = 0x300;
inline constexpr VXUINT32 VX_PASSWORD_SUBJECT_PGP_KEY = 0x600;
inline constexpr VXUINT32 VX_PASSWORD_SUBJECT_PGP_KEY_FILE = 0x700;
/// @}

/// Supplies passphrases and recipient lists.
class VXPasswordListener : public VXInterface<VXPasswordListener, VX_IID_PASSWORD_LISTENER> {
public:
    /// @param request `VX_PASSWORD_*` bits.
    /// @param kind The encryption method in the high 16 bits, the kinds of key it accepts in the low ones.
    /// @param retry How many answers for this item have been rejected so far.
    /// @param password Receives 8-bit text in the local code page, ending at the first zero byte or the buffer's end.
    /// @param recipients Receives the recipient certificates; null when the caller has no use for them.
    /// @return `VX_S_OK` when something was supplied, `VX_E_ABORT` to stop, anything else to decline.
    virtual VXUINT32 onNeedPassword(VXArchiveRootFolder* root, const VXStat& stat, VXUINT32 request, VXUINT32 kind,
                                    VXUINT32 retry, VXBuffer& password, VXPtr<VXCertificateStore>* recipients) = 0;
};

/// What is wrong with a volume of a spanned archive.
enum VX_SPLIT_ERROR : VXUINT16 {
    VX_SPLIT_ERROR_VOLUME_FULL = 0,
    VX_SPLIT_ERROR_VOLUME_USED = 1, ///< It already holds a segment of this archive.
    VX_SPLIT_ERROR_WRITE_PROTECTED = 2,
    VX_SPLIT_ERROR_NEEDS_FORMAT = 3,
    VX_SPLIT_ERROR_FORMAT_FAILED = 4,
    VX_SPLIT_ERROR_WIPE_FAILED = 5,
};

/// Finds the further segments of split and spanned archives.
/// `VX_S_OK` means go on or try again, `VX_E_ABORT` stop, any other answer give up.
class VXSplitArchiveListener : public VXInterface<VXSplitArchiveListener, VX_IID_SPLIT_ARCHIVE_LISTENER> {
public:
    /// Asks where `fileName` is or is to go. `folder` comes in as the folder last tried and goes out as the one
    /// to use. `wantDisk` asks for a volume to be inserted. `segment` may be `VX_SEEK_SEGMENT_LAST`.
    virtual VXUINT32 onNeedDirectory(VXUINT32 segment, VXBOOL wantDisk, VXCSTR fileName, VXString& folder) = 0;

    virtual VXUINT32 onDisplayError(VX_SPLIT_ERROR error) = 0;

    /// Asks whether a volume that holds another spanned archive may be reused. Setting `all` stops the asking.
    virtual VXUINT32 askOverwrite(VXCSTR label, VXBOOL& all) = 0;
};
