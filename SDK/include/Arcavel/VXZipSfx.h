#pragma once

#include <Arcavel/VXObjectIterator.h>
#include <Arcavel/VXSfxEngine.h>
#include <Arcavel/VXSfxOptions.h>

class VXSession;

/// The id of the engine for the platform that the program runs on.
inline constexpr VXUINT32 VX_SFX_ENGINE_ID_NATIVE = 0x10000;

/// The first engine version that extracts an archive with an encrypted central directory.
inline constexpr VXUINT32 VX_SFX_VERSION_ENCRYPTED_DIRECTORY = 62;

/// What a self-extractor stub can do.
enum VX_SFX_ENGINE_FLAGS : VXUINT32 {
    VX_SFX_ENGINE_OPTIONS = 0x1, ///< It takes an options block.
    VX_SFX_ENGINE_SPAN = 0x2,
    VX_SFX_ENGINE_HIDDEN = 0x4, ///< It is not offered to users.
    VX_SFX_ENGINE_SPLIT = 0x10,
    VX_SFX_ENGINE_STRONG_ENCRYPTION = 0x20,

    // What its options block may hold.
    VX_SFX_ENGINE_UI_TYPE = 0x40,
    VX_SFX_ENGINE_TITLE = 0x80,
    VX_SFX_ENGINE_DESTINATION = 0x100,
    VX_SFX_ENGINE_RUN_AFTER = 0x200,
    VX_SFX_ENGINE_OVERWRITE = 0x400,
    VX_SFX_ENGINE_SHOW_MESSAGES = 0x800,
    VX_SFX_ENGINE_LOG_FILE = 0x1000,
    VX_SFX_ENGINE_CREATE_FOLDERS = 0x2000,
    VX_SFX_ENGINE_PROGRAM_GROUPS = 0x4000,
    VX_SFX_ENGINE_REGISTER_EXTENSIONS = 0x8000,
    VX_SFX_ENGINE_UTF8 = 0x10000,
};

/// One stub of the library.
class VXZipSfxEngine : public VXInterface<VXZipSfxEngine, VX_IID_ZIP_SFX_ENGINE, VXSfxEngine> {
public:
    virtual VXUINT32 getID() const = 0;
    virtual VXUINT32 getVersion() const = 0;
    /// VX_SFX_ENGINE_FLAGS.
    virtual VXUINT32 getFlags() const = 0;
    virtual VXCSTR getName() const = 0;
    virtual VXCSTR getDescription() const = 0;
    /// A bit as `VXSfxOptions::getPlatform` gives it; 0 when unknown.
    virtual VXUINT32 getPlatform() const = 0;
};

/// The file that holds the stubs. It is opened on first use; one that cannot be read holds none.
class VXZipSfxLibrary : public VXInterface<VXZipSfxLibrary, VX_IID_ZIP_SFX_LIBRARY> {
public:
    /// Empty when the library cannot be opened or holds nothing.
    virtual VXPtr<VXObjectIterator<VXPtr<VXZipSfxEngine>>> getIterator() = 0;
    /// By name or by decimal id; empty when there is no such engine.
    virtual VXPtr<VXZipSfxEngine> getEngine(VXCSTR engineName) = 0;
    virtual VXPtr<VXZipSfxEngine> getEngineByID(VXUINT32 id) = 0;
    /// A new options block; empty for an engine that takes none.
    virtual VXPtr<VXZipSfxOptions> getOptions(VXZipSfxEngine* engine) = 0;
};

VXPtr<VXZipSfxLibrary> vxCreateZipSfxLibrary(VXSession* session, VXCSTR fileName);

/// A new, empty options block.
VXPtr<VXZipSfxOptions> vxCreateZipSfxOptions();
