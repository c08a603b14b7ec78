#include "options/OptionsDocument.h"

#include <Arcavel/VXOptionData.h>

OptionsDocument::OptionsDocument(OptionSections& sections, const Dialect& dialect)
    : m_sections(sections), m_dialect(dialect), m_document(vxCreateXMLDocument(nullptr))
{}

VXUINT32 OptionsDocument::loadFile(VXCSTR path, VXUINT32 flags)
{
    VX_RAISE_IF(!path, VX_E_INVALID_PARAMETER);
    try {
        return vxLoadWholeXMLFile(path, m_document) && loadSections(flags) ? VX_S_OK : VX_E_FAIL;
    } catch (...) {
        return m_dialect.resultOfLoadError;
    }
}

VXUINT32 OptionsDocument::saveFile(VXCSTR path, VXUINT32 flags)
{
    VX_RAISE_IF(!path, VX_E_INVALID_PARAMETER);
    try {
        if (!m_document)
            m_document = vxCreateXMLDocument(nullptr);
        const VXXMLElementPtr document = flags & VX_OPTIONS_FRESH_DOCUMENT ? vxCreateXMLDocument(nullptr) : m_document;
        saveSections(*document, flags);
        return vxSaveXMLFile(path, *document) ? VX_S_OK : VX_E_FAIL;
    } catch (...) {
        return VX_E_FAIL;
    }
}

VXUINT32 OptionsDocument::loadBlob(const void* data, VXUINT32 size, VXUINT32 flags)
{
    VX_RAISE_IF(!data || size == 0, VX_E_INVALID_PARAMETER);
    m_document = vxParseXMLBlob(data, size);
    VX_RAISE_IF(!m_document, VX_E_INVALID_PARAMETER);
    return loadSections(flags) ? size : 0;
}

VXUINT32 OptionsDocument::saveBlob(void* buffer, VXUINT32 size, VXUINT32 flags) const
{
    if (!m_document)
        return 0;
    if (flags & VX_OPTIONS_FRESH_DOCUMENT)
        m_document->clear();
    saveSections(*m_document, flags);
    return m_document->save(buffer, size, true);
}

bool OptionsDocument::loadSections(VXUINT32 flags)
{
    const VXXMLElementPtr root = m_document->findElement(kRootElement);
    m_sections.loadXML(root, flags);
    return root.isValid();
}

void OptionsDocument::saveSections(VXXMLElement& document, VXUINT32 flags) const
{
    const VXXMLElementPtr root = document.addElement(kRootElement, true);
    root->addAttribute("version", m_dialect.version);
    m_sections.saveXML(*root, flags);
}
