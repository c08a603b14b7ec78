#pragma once

#include <Arcavel/VXObject.h>

class VXStream;

/// The switches of a self-extractor.
enum VX_SFX_FLAGS : VXUINT16 {
    VX_SFX_FLAG_CREATE_FOLDERS = 0x1,
    VX_SFX_FLAG_SHOW_MESSAGES = 0x10,
    VX_SFX_FLAG_LOG_FILE = 0x20,
    VX_SFX_FLAG_RUN_AFTER = 0x40,
    VX_SFX_FLAG_FIPS = 0x80,
    VX_SFX_FLAG_PROGRAM_GROUPS = 0x100,
    VX_SFX_FLAG_UTF8 = 0x200,
    VX_SFX_FLAG_REGISTER_EXTENSIONS = 0x400,

    // What is done with files that exist.
    VX_SFX_OVERWRITE_MASK = 0x300E,
    VX_SFX_OVERWRITE_PROMPT = 0x0,
    VX_SFX_OVERWRITE_PATCH = 0x2,
    VX_SFX_OVERWRITE_ALWAYS = 0x4,
    VX_SFX_OVERWRITE_UPDATE = 0x6,
    VX_SFX_OVERWRITE_NEVER = 0x8,
    VX_SFX_OVERWRITE_FRESHEN = 0xA,
    VX_SFX_OVERWRITE_TEST_AND_PATCH = 0x1002,
    VX_SFX_OVERWRITE_BACKUP_AND_PATCH = 0x2000,
};

// The user interfaces of the self-extractor stubs.
inline constexpr VXCHAR VX_SFX_UI_AUTO[] = L"{01D04DD3-61E7-11d1-8807-0000E8C9F421}";
inline constexpr VXCHAR VX_SFX_UI_EASY[] = L"{01D04DD2-61E7-11d1-8807-0000E8C9F421}";
inline constexpr VXCHAR VX_SFX_UI_REGULAR[] = L"{01D04DD0-61E7-11d1-8807-0000E8C9F421}";

/// The options block that follows the stub of a self-extracting archive.
class VXSfxOptions : public VXInterface<VXSfxOptions, VX_IID_SFX_OPTIONS> {
public:
    virtual VXBOOL load(VXStream* stream) = 0;
    virtual void save(VXStream* stream) = 0;
    /// The platform bit of the executable in `stream`, or of the one whose signature is `hint`.
    virtual VXUINT32 getPlatform(VXStream* stream, VXUINT32 hint) = 0;
};

/// The options of a ZIP self-extractor. Texts are copied, and are null while unset.
class VXZipSfxOptions : public VXInterface<VXZipSfxOptions, VX_IID_ZIP_SFX_OPTIONS, VXSfxOptions> {
public:
    /// VX_SFX_FLAGS.
    virtual VXUINT16 getFlags() const = 0;
    virtual void setFlags(VXUINT16 flags) = 0;
    virtual VXCSTR getDestination() const = 0;
    virtual void setDestination(VXCSTR folder) = 0;
    virtual VXCSTR getProgramGroups() const = 0;
    virtual void setProgramGroups(VXCSTR groups) = 0;
    virtual VXCSTR getRegisterExtensions() const = 0;
    virtual void setRegisterExtensions(VXCSTR extensions) = 0;
    virtual VXCSTR getTitle() const = 0;
    virtual void setTitle(VXCSTR title) = 0;
    virtual VXCSTR getRunAfter() const = 0;
    virtual void setRunAfter(VXCSTR program) = 0;
    virtual VXCSTR getUIType() const = 0;
    virtual void setUIType(VXCSTR type) = 0;

    /// Readable forms of the program groups and the extensions, each valid until it is asked for again.
    virtual VXCSTR getProgramGroupName() = 0;
    virtual VXCSTR getProgramGroupItems() = 0;
    virtual VXCSTR getRegisterExtensionsDisplay() = 0;
    /// The size of the block in an archive.
    virtual VXUINT32 getSize() const = 0;
};

/// The self-extractor settings of an option set. They are no block in an archive, so the operations on streams, the
/// readable forms and the size do nothing and answer false, 0 or null.
class VXSfxOptionData : public VXInterface<VXSfxOptionData, VX_IID_SFX_OPTION_DATA, VXZipSfxOptions> {
public:
    /// An engine of the stub library: its platform in the high 16 bits, its number in the low. Not checked.
    virtual VXUINT32 getEngineID() const = 0;
    virtual void setEngineID(VXUINT32 id) = 0;
    virtual VXUINT32 getDefaultEngineID() const = 0;
    virtual void reset() = 0;
    /// Every setter sets the mark; only `setDirty` clears it.
    virtual VXBOOL isDirty() const = 0;
    virtual void setDirty(bool dirty) = 0;
};
