#pragma once

#include <Arcavel/VXXML.h>

/// An option set as the sections that it owns under some element: the root of an options file, or a policy.
class OptionSections {
public:
    /// Resets the set, then reads those of its sections that `parent` has; none when that is null.
    virtual void loadXML(const VXXMLElement* parent, VXUINT32 flags) = 0;
    /// Adds its sections to `parent`, or updates them in place.
    virtual void saveXML(VXXMLElement& parent, VXUINT32 flags) const = 0;

protected:
    ~OptionSections() = default;
};

/// Loads and saves an option set as an options file or as the text of one. It keeps the document that it loaded last
/// and saves into that, so that comments and the sections of other programs survive. `flags` are VX_PERSIST_OPTIONS.
class OptionsDocument {
public:
    static constexpr const char* kRootElement = "brevik";

    /// What differs between the programs.
    struct Dialect {
        const char* version;
        VXUINT32 resultOfLoadError; ///< What `loadFile` returns when an exception ends it.
    };

    OptionsDocument(OptionSections& sections, const Dialect& dialect);

    /// Both return VX_S_OK or VX_E_FAIL, and raise only for a null path. A file cut short is not loaded.
    VXUINT32 loadFile(VXCSTR path, VXUINT32 flags);
    VXUINT32 saveFile(VXCSTR path, VXUINT32 flags);

    /// Returns `size`, or 0 for a document without the root element. Raises VX_E_INVALID_PARAMETER for data that are
    /// not XML text with a NUL.
    VXUINT32 loadBlob(const void* data, VXUINT32 size, VXUINT32 flags);
    /// As `VXXMLElement::save`; 0 after a load that found no XML.
    VXUINT32 saveBlob(void* buffer, VXUINT32 size, VXUINT32 flags) const;

private:
    bool loadSections(VXUINT32 flags);
    void saveSections(VXXMLElement& document, VXUINT32 flags) const;

    OptionSections& m_sections;
    const Dialect m_dialect;
    VXXMLElementPtr m_document;
};
