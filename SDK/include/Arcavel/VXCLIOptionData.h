#pragma once

#include <Arcavel/VXOptionData.h>
#include <Arcavel/VXPersistMemory.h>

class VXArchiveOptions;
class VXItemOptions;
class VXString;

/// The list-valued settings. Every operation returns 0, or VX_STATUS_NOT_HANDLED for another id, a null item or an
/// index past the end; the output is then 0 or null.
class VXOptionStringList {
public:
    using Identified = VXOptionStringList;
    static constexpr VXUINT32 kInterfaceId = VX_IID_OPTION_STRING_LIST;

    virtual VXUINT32 getStringCount(VXUINT32 id, VXUINT32* count) = 0;
    virtual VXUINT32 getStringItem(VXUINT32 id, VXUINT32 index, VXCSTR* item) = 0;
    /// Appends a copy, unless the item is listed already.
    virtual VXUINT32 addStringItem(VXUINT32 id, VXCSTR item) = 0;
    virtual VXUINT32 removeStringItem(VXUINT32 id, VXCSTR item) = 0;
    virtual VXUINT32 clearStringList(VXUINT32 id) = 0;

protected:
    ~VXOptionStringList() = default;
};

enum VX_WARNING_DISPOSITION : VXBYTE {
    VX_WARN_ERROR = 0,
    VX_WARN_PROMPT = 1,
    VX_WARN_IGNORE = 2,
};

/// One set of warning numbers for each VX_WARNING_DISPOSITION; any other raises VX_E_INVALID_PARAMETER.
/// Numbers from 128 on are in no set. Changes do not mark the option set dirty.
class VXCLIWarnData : public VXInterface<VXCLIWarnData, VX_IID_CLI_WARN_DATA> {
public:
    virtual VXBOOL getWarning(VXBYTE disposition, VXUINT32 warning) const = 0;
    virtual void setWarning(VXBYTE disposition, VXUINT32 warning, VXBOOL on) = 0;
    /// The numbers in ascending order, as in "12,39". Returns how many there are.
    virtual VXUINT32 getWarningText(VXBYTE disposition, VXString& text) const = 0;
    /// Adds the numbers of such a list, and removes those that carry a hyphen.
    virtual void setWarningText(VXBYTE disposition, VXCSTR text) = 0;
    virtual void clearWarnings(VXBYTE disposition) = 0;
};

enum VX_OPTION_CHAR : VXUINT16 {
    VX_CHAR_LIST = 0,   ///< Marks the name of a list file.
    VX_CHAR_OPTION = 1, ///< Begins an option.
};

/// The settings of the command-line archiver, the common ones included. It also answers the interfaces
/// VXCLIWarnData, VXSfxOptionData, VXCertConfigData and, once a policy has been applied, those of the policy.
/// Its memory blob is the text of the options file with a NUL.
class VXCLIOptionData
    : public VXInterface<VXCLIOptionData, VX_IID_CLI_OPTION_DATA, VXCommonOptionData, VXPersistentObject>,
      public VXOptionStringList {
public:
    using Identified = VXCLIOptionData;
    static constexpr VXUINT32 kInterfaceId = VX_IID_CLI_OPTION_DATA;
    using VXPersistMemory::load;
    using VXPersistMemory::save;

    /// The masks of the archive types whose embedded archives are, and are not, processed.
    virtual void getEmbedArchiveTypes(VXUINT32& process, VXUINT32& noProcess) = 0;
    virtual void setEmbedArchiveTypes(VXUINT32 process, VXUINT32 noProcess) = 0;

    /// Sets the session's revocation and FIPS flags, then fills the options of one operation, either of which may be
    /// null, as the VX_INIT_OPTIONS say. A signer that cannot be found leaves them unsigned: check for one before.
    virtual void initOptions(VXArchiveOptions* archive, VXItemOptions* item, VXUINT32 flags) = 0;

    /// Resets the settings and reads an options file. Returns VX_S_OK or VX_E_FAIL; a file that is missing or is not
    /// XML changes no setting. `flags` are VX_PERSIST_OPTIONS.
    virtual VXUINT32 load(VXCSTR path, VXUINT32 flags) = 0;
    /// Writes the settings, with all else that the loaded file held. A failure leaves the old file as it was.
    virtual VXUINT32 save(VXCSTR path, VXUINT32 flags) = 0;

    virtual VXBOOL isDirty() = 0;
    virtual void setDirty(bool dirty) = 0;

    /// `which` is a VX_OPTION_CHAR.
    virtual VXCHAR getChar(VXUINT16 which) = 0;
    virtual void setChar(VXUINT16 which, VXCHAR character) = 0;
};

VXPtr<VXCLIOptionData> vxCreateCLIOptionData(VXSession* session);
