/*
 * Ties each setting to its XML name in one field table, which resets, loads and saves them, and
 * adds the defaults that depend on the program's type.
 */
#include "options/SfxOptionData.h"

#include "options/FieldTable.h"

namespace {

// Every options file holds these numbers, so they stay the same on all platforms.
constexpr VXUINT32 kDefaultConsoleEngine = 0x10000000;
constexpr VXUINT32 kDefaultGraphicalEngine = 0x10000001;

} // namespace

// Nested in the class so that the table can name its private members.
struct SfxOptionData::Layout {
    static constexpr FieldTable kFields{
        Field("engine_id", &SfxOptionData::m_engineID, codec::kHex),
        Field("flags", &SfxOptionData::m_flags, codec::kHex),
        Field("ui_type", &SfxOptionData::m_uiType, codec::kUtf8, VX_SFX_UI_EASY),
        Field("destination", &SfxOptionData::m_destination, codec::kUtf8).inChild(),
        Field("program_group", &SfxOptionData::m_programGroups, codec::kUtf8).inChild(),
        Field("register_extension", &SfxOptionData::m_registerExtensions, codec::kUtf8).inChild(),
        Field("title", &SfxOptionData::m_title, codec::kUtf8).inChild(),
        Field("run_after", &SfxOptionData::m_runAfter, codec::kUtf8).inChild(),
    };
};

SfxOptionData::SfxOptionData(VX_OPTION_TYPE type) : m_type(type)
{
    reset();
}

VXUINT32 SfxOptionData::getDefaultEngineID() const
{
    return m_type == VX_OPTION_TYPE_GUI ? kDefaultGraphicalEngine : kDefaultConsoleEngine;
}

void SfxOptionData::reset()
{
    Layout::kFields.reset(*this);
    // Must follow the table's reset, which covers this field and `m_flags` too and knows nothing
    // of the type.
    m_engineID = getDefaultEngineID();
    if (m_type == VX_OPTION_TYPE_GUI)
        m_flags = VX_SFX_FLAG_CREATE_FOLDERS;
}

void SfxOptionData::loadXML(const VXXMLElement& element)
{
    // Starts from the defaults, so that a setting missing from the element does not keep its
    // earlier value.
    reset();
    Layout::kFields.load(*this, element);
}

void SfxOptionData::saveXML(VXXMLElement& element) const
{
    Layout::kFields.save(*this, element);
}
