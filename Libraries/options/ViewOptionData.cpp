#include "options/ViewOptionData.h"

#include "options/FieldTable.h"

#include <algorithm>

namespace {

constexpr const char* kColumnElement = "column";
constexpr VXUINT32 kShown = 0x1;

/// The columns that are shown come first; each of the seventeen appears once.
constexpr VXViewOptionData::ColumnInfo kDefaultColumns[] = {
    {kShown, 0, 0}, {kShown, 1, 0}, {kShown, 2, 0}, {kShown, 4, 0}, {kShown, 5, 0}, {kShown, 12, 0},
    {0, 3, 0},      {0, 16, 0},     {0, 6, 0},      {0, 7, 0},      {0, 8, 0},      {0, 9, 0},
    {0, 10, 0},     {0, 11, 0},     {0, 13, 0},     {0, 14, 0},     {0, 15, 0},
};

constexpr FieldTable kColumnFields{
    Field("id", &VXViewOptionData::ColumnInfo::id, codec::kDecimal),
    Field("flags", &VXViewOptionData::ColumnInfo::flags, codec::kHex),
    Field("width", &VXViewOptionData::ColumnInfo::width, codec::kDecimal),
};

} // namespace

struct ViewOptionData::Layout {
    static constexpr FieldTable kFields{
        Field("context_menu_flags", &ViewOptionData::m_contextMenuFlags, codec::kHex),
        Field("sort", &ViewOptionData::m_sort, codec::kDecimal),
        Field("split_pos", &ViewOptionData::m_splitPos, codec::kDecimal),
        Field("mode", &ViewOptionData::m_viewMode, codec::kHex, kDefaultViewMode),
    };
};

VXPtr<ViewOptionData> ViewOptionData::create()
{
    return vxMake<ViewOptionData>();
}

void ViewOptionData::reset()
{
    Layout::kFields.reset(*this);
    m_columns.clear();
    setDefaultColumns();
}

void ViewOptionData::setDefaultColumns()
{
    m_columns.insert(m_columns.end(), std::begin(kDefaultColumns), std::end(kDefaultColumns));
}

void ViewOptionData::getColumns(VXUINT32 count, ColumnInfo* columns) const
{
    std::copy_n(m_columns.begin(), std::min<std::size_t>(count, m_columns.size()), columns);
}

void ViewOptionData::setColumns(VXUINT32 count, const ColumnInfo* columns)
{
    m_columns.assign(columns, columns + count);
    m_dirty = true;
}

void ViewOptionData::loadXML(const VXXMLElement& element)
{
    reset();
    Layout::kFields.load(*this, element);
    if (element.getElementCount() != 0) {
        m_columns.clear();
        for (const VXXMLElementPtr& child : element.getElements(kColumnElement)) {
            ColumnInfo column{};
            kColumnFields.load(column, *child);
            m_columns.push_back(column);
        }
    }
    m_dirty = false;
}

void ViewOptionData::saveXML(VXXMLElement& element)
{
    Layout::kFields.save(*this, element);
    while (element.removeElement(kColumnElement)) {
    }
    for (const ColumnInfo& column : m_columns)
        kColumnFields.save(column, *element.addElement(kColumnElement, false));
    m_dirty = false;
}
