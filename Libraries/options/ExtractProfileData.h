#pragma once

#include <Arcavel/VXItemFilter.h>
#include <Arcavel/VXOptionData.h>

#include <sys/stat.h>

class VXArchiveOptions;
class VXItemOptions;
class VXXMLElement;

/// How items are extracted: the element "extract_profile".
struct ExtractProfileData {
    enum Flags : VXUINT32 {
        kKeepPaths = 0x1,
        kLowerCase = 0x2,
        kUpperCase = 0x4,
        kRecurse = 0x8,
        kRestoreUser = 0x10,
        kRestoreGroup = 0x20,
        kCheckRevocation = 0x40,
        kCaseOfFullPath = 0x80,
        kAuthenticate = 0x200,
        kSymbolicLinks = 0x4000,
        kHardLinks = 0x8000,
        kUsePGPName = 0x10000,
    };

    static constexpr const char* kName = "{1546-default}";
    static constexpr VXUINT32 kDefaultAttributeMask = ~vxAttributesOfMode(S_ISUID | S_ISGID | S_ISVTX);
    static constexpr VXUINT32 kDefaultTimeMask = VX_DATE_ACCESS | VX_DATE_MODIFY | VX_DATE_CREATE;
    static constexpr VXUINT32 kAltStreamMask = 0x3;

    explicit ExtractProfileData(VX_OPTION_TYPE type) : optionType(type) {}

    void reset(VXCommonOptionData& options);
    /// The command-line program gets the built-in filter of `options`, the graphical one none.
    void resetSelectFilter(VXCommonOptionData& options);
    /// A filter that the element does not name, or that `options` does not list, is left empty.
    void loadXML(const VXXMLElement& element, VXCommonOptionData& options);
    void saveXML(VXXMLElement& element) const;

    /// Either options may be null.
    void initOptions(VXArchiveOptions* archive, VXItemOptions* item) const;
    /// Builds the filter of the items to extract, which lives until the next call. Null when all pass.
    VXItemFilter* getExtractFileFilter();
    VXUINT32 getExtractFileFlags() const;

    const VX_OPTION_TYPE optionType;
    VXUINT32 flags = 0;
    VXUINT32 attributeMask = 0;
    VXUINT32 attributeAdd = 0;
    VXUINT32 eol = 0;
    VXUINT32 mode = 0;
    VXUINT32 overwrite = 0;
    VXUINT32 timeMask = 0;
    VXUINT32 altStream = 0;
    VXUINT32 extendedAttributes = 0;
    VXItemFilterPtr selectFilter;

private:
    VXItemFilterPtr m_extractFileFilter;
};
