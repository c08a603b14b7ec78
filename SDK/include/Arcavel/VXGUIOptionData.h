#pragma once

// The settings of the graphical archiver, which a policy for that program carries. The command-line program keeps
// none of them; it reads and writes them only inside such a policy.

#include <Arcavel/VXOptionData.h>
#include <Arcavel/VXPersistMemory.h>

class VXArchiveOptions;
class VXItemOptions;

/// How archives that are mailed as attachments are made: a word of flags, which only the graphical program
/// interprets, a minimum size, lists of file patterns and of domains separated by ";", a name and an extension.
/// Every setter marks the settings changed.
class VXMailAttachData : public VXInterface<VXMailAttachData, VX_IID_MAIL_ATTACH_DATA> {
public:
    virtual VXUINT32 getFlags() const = 0;
    virtual void setFlags(VXUINT32 set, VXUINT32 clear) = 0;
    virtual void setFlags(VXUINT32 flags) = 0;
    virtual VXUINT64 getMinSize() const = 0;
    virtual void setMinSize(VXUINT64 size) = 0;
    virtual VXCSTR getSkipPattern() const = 0;
    /// Drops the separators before the first entry and after the last, and joins runs of them into one.
    virtual void setSkipPattern(VXCSTR patterns) = 0;
    virtual VXCSTR getCompressPattern() const = 0;
    virtual void setCompressPattern(VXCSTR patterns) = 0;
    /// Leaves the two domain lists as they are.
    virtual void reset() = 0;
    virtual VXBOOL isDirty() const = 0;
    virtual void setDirty(VXBOOL dirty) = 0;
};

class VXMailAttachData2 : public VXInterface<VXMailAttachData2, VX_IID_MAIL_ATTACH_DATA2, VXMailAttachData> {
public:
    enum VX_MAIL_FILTER : VXUINT32 {
        VX_MAIL_SKIP_PATTERNS = 0,
        VX_MAIL_COMPRESS_PATTERNS = 1,
        VX_MAIL_SKIP_DOMAINS = 2,
        VX_MAIL_COMPRESS_DOMAINS = 3,
    };

    /// Null for another kind.
    virtual VXCSTR getFilter(VXUINT32 kind) const = 0;
    /// Another kind changes nothing.
    virtual void setFilter(VXUINT32 kind, VXCSTR patterns) = 0;
};

/// The window of the graphical program: context-menu flags, sort order, splitter, view mode and the item columns.
class VXViewOptionData : public VXInterface<VXViewOptionData, VX_IID_VIEW_OPTION_DATA> {
public:
    struct ColumnInfo {
        VXUINT32 flags;
        VXUINT32 id;
        VXUINT32 width;

        bool operator==(const ColumnInfo&) const = default;
    };

    virtual VXUINT32 getContextMenuFlags() const = 0;
    virtual void setContextMenuFlags(VXUINT32 flags) = 0;
    virtual void setContextMenuFlags(VXUINT32 set, VXUINT32 clear) = 0;
    virtual VXUINT32 getSort() const = 0;
    virtual void setSort(VXUINT32 sort) = 0;
    virtual VXUINT32 getSplitPos() const = 0;
    virtual void setSplitPos(VXUINT32 position) = 0;
    virtual VXUINT32 getViewMode() const = 0;
    virtual void setViewMode(VXUINT32 mode) = 0;
    virtual VXUINT32 getColumnCount() const = 0;
    /// Copies as many of the columns as exist and fit in `count`.
    virtual void getColumns(VXUINT32 count, ColumnInfo* columns) const = 0;
    virtual void setColumns(VXUINT32 count, const ColumnInfo* columns) = 0;
    virtual VXBOOL isDirty() const = 0;
    virtual void setDirty(VXBOOL dirty) = 0;
};

/// The settings that only the graphical program's option set answers. Ids 86, 88 to 97, 137, 143 and 177 are further
/// switches of its flags word, and 164 to 174 single bits of the mail-attachment word; only that program gives them a
/// meaning.
enum VX_GUI_OPTION_ID : VXUINT32 {
    VX_GUI_OPT_TEMP_DELETE = 87,
    VX_GUI_OPT_RECENT_LENGTH = 98,
    VX_GUI_OPT_SHOW_LOG = 99,
    VX_GUI_OPT_OFFICE_FILTER = 138,
    VX_GUI_OPT_OFFICE_FLAGS = 139,
    VX_GUI_OPT_EXPIRY_WARNINGS = 140,
    VX_GUI_OPT_NO_SHARE = 144,
    VX_GUI_OPT_MAIL_FLAGS = 145,
    VX_GUI_OPT_MAIL_COMPRESS_PATTERN = 146,
    VX_GUI_OPT_MAIL_EXTENSION = 147,
    VX_GUI_OPT_MAIL_NAME = 148,
    VX_GUI_OPT_MAIL_MIN_SIZE = 149,
    VX_GUI_OPT_MAIL_SKIP_PATTERN = 150,
    VX_GUI_OPT_EXPIRY_THRESHOLDS = 157,
    VX_GUI_OPT_MAIL_COMPRESS_DOMAINS = 203,
    VX_GUI_OPT_MAIL_SKIP_DOMAINS = 204,
};

/// The bits of a policy's lock words (VX_LOCK_GROUP_MAIN and _EXTRA) that hold settings of the graphical program.
/// The single bits of its mail-attachment word have lock bits of their own, which only the policy's tables know.
enum VX_GUI_LOCK : VXUINT32 {
    VX_GUI_LOCK_MAIL_PATTERNS = 0x100000, ///< Main word: the compress and skip patterns and the minimum size.
    VX_GUI_LOCK_FLAGS = 0x1000000,        ///< Main word: the switches of the program's flags word.
    VX_GUI_LOCK_TEMP_DELETE = 0x8000000,  ///< Main word.
    VX_GUI_LOCK_OFFICE = 0x80000000,      ///< Main word: the office flags and open filter.
};

enum VX_GUI_LOCK_EXTRA : VXUINT32 {
    VX_GUI_LOCK_EXTRA_EXPIRY = 0x2,           ///< The certificate-expiry warnings and thresholds.
    VX_GUI_LOCK_EXTRA_MAIL_EXTENSION = 0x10,  ///< The extension of attachment archives.
    VX_GUI_LOCK_EXTRA_UNHELD_LIST = 0x1000,   ///< Option 196, which no option set of ours holds.
    VX_GUI_LOCK_EXTRA_MAIL_DOMAINS = 0x10000, ///< The compress and skip domains.
};

/// The folders that the graphical program remembers.
enum VX_PATH_TYPE : VXUINT32 {
    VX_PATH_EXTRACT = 0,
    VX_PATH_ADD = 1,
    VX_PATH_OPEN = 2,
    VX_PATH_SAVE = 3,
    VX_PATH_SECURE_SAVE = 5,
};

/// The settings of the graphical archiver, the common ones included. It also answers VXMailAttachData,
/// VXViewOptionData and, once a policy has been applied, the policy's interfaces; then every value it reports carries
/// the policy's lock status, and status changes reach the policy. Its memory blob is the text of its options file.
class VXGUIOptionData
    : public VXInterface<VXGUIOptionData, VX_IID_GUI_OPTION_DATA, VXCommonOptionData, VXPersistentObject> {
public:
    using Identified = VXGUIOptionData;
    static constexpr VXUINT32 kInterfaceId = VX_IID_GUI_OPTION_DATA;
    using VXPersistMemory::load;
    using VXPersistMemory::save;

    virtual void initOptions(VXArchiveOptions* archive, VXItemOptions* item, VXUINT32 flags) = 0;
    /// VX_S_OK, VX_E_FAIL, or VX_E_UNKNOWN_EXCEPTION when reading raised. `flags` are VX_PERSIST_OPTIONS.
    virtual VXUINT32 load(VXCSTR path, VXUINT32 flags) = 0;
    /// A failure leaves the old file as it was.
    virtual VXUINT32 save(VXCSTR path, VXUINT32 flags) = 0;

    /// `type` is a VX_PATH_TYPE; the others have no folder: mode 2, no path, and the setters raise
    /// VX_E_INVALID_PARAMETER.
    virtual VXUINT32 getPathMode(VXUINT32 type) const = 0;
    virtual void setPathMode(VXUINT32 type, VXUINT32 mode) = 0;
    virtual VXCSTR getPath(VXUINT32 type) const = 0;
    virtual void setPath(VXUINT32 type, VXCSTR path) = 0;

    virtual VXBOOL isDirty() = 0;
    virtual void setDirty(bool dirty) = 0;
};

VXPtr<VXGUIOptionData> vxCreateGUIOptionData(VXSession* session);
