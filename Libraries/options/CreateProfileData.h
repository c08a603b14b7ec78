#pragma once

#include <Arcavel/VXArchiveOptions.h>
#include <Arcavel/VXCompressProfile.h>
#include <Arcavel/VXItemFilter.h>
#include <Arcavel/VXItemOptions.h>
#include <Arcavel/VXOptionData.h>

class VXXMLElement;

/// How files are added to an archive: the element "create_profile".
struct CreateProfileData {
    enum Flags : VXUINT32 {
        kLegacyCompatible = 0x1,
        kRecurse = 0x2,
        kStoreFolders = 0x4, ///< Stored only: the file types of the select filter decide.
        kUtf8Names = 0x8,
        kExtendedAttributes = 0x10,
        kCompressDirectory = 0x20,
        kEncryptDirectory = 0x40,
        kForceSpan = 0x80,
        kMove = 0x100,
        kMoveEncrypted = 0x200,
        kEncrypt = 0x1000,
        kSign = 0x2000,
        kSymbolicLinks = 0x4000,
        kHardLinks = 0x8000,
        kGuiSwitch = 0x10000,
        kArmor = 0x20000,
    };

    static constexpr const char* kName = "{1544-default}";
    static constexpr VXUINT32 kOpenWriteMask = 0x3;

    explicit CreateProfileData(VX_OPTION_TYPE type) : optionType(type) {}

    /// Takes the default compression profile and the built-in filters from `options`.
    void reset(VXCommonOptionData& options);
    /// A filter that the element does not name, or that `options` does not list, is left empty.
    void loadXML(const VXXMLElement& element, VXCommonOptionData& options);
    void saveXML(VXXMLElement& element) const;

    /// Either options may be null. Removes their encryption and signing unless the profile or `initFlags` ask for it.
    void initOptions(VXArchiveOptions* archive, VXItemOptions* item, VXUINT32 initFlags) const;
    /// Builds the filter of the search for files to add, which lives until the next call. Null when all pass.
    VXItemFilter* getAddFileFilter();
    VXUINT32 getAddFileFlags() const;
    /// The method of the files that no rule of the compression profile matches.
    VXCompressMethod compressMethod() const;

    VX_OVERWRITE defaultOverwrite() const;
    VX_PATH_STORE defaultPathStorage() const;

    const VX_OPTION_TYPE optionType;
    VXUINT32 flags = 0;
    VXUINT32 mode = 0;
    VXUINT32 archiveDate = 0;
    VXUINT32 attributeAdd = 0;
    VXUINT32 attributeMask = 0;
    VXUINT32 diskFormat = 0;
    VXUINT32 eol = 0;
    VXUINT32 nameConvert = 0;
    VXUINT32 overwrite = 0;
    VXUINT32 archiveEachOverwrite = 0;
    VXUINT32 pathStorage = 0;
    VXUINT64 segmentSize = 0;
    VXUINT32 altStream = 0;
    VXUINT32 openWrite = 0;
    VXPtr<VXCompressProfile> compressProfile;
    VXItemFilterPtr asciiFilter;
    VXItemFilterPtr binaryFilter;
    VXItemFilterPtr selectFilter;

private:
    void fill(VXArchiveOptions& archive, VXUINT32 initFlags) const;
    void fill(VXItemOptions& item, VXUINT32 initFlags) const;
    void restrictToLegacy(VXItemOptions& item) const;
    bool encrypts(VXUINT32 initFlags) const { return (flags & kEncrypt) || (initFlags & VX_INIT_ENCRYPT); }
    bool signs(VXUINT32 initFlags) const { return (flags & kSign) || (initFlags & VX_INIT_SIGN); }

    VXItemFilterPtr m_addFileFilter;
};
