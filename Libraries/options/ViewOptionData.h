#pragma once

#include <Arcavel/VXGUIOptionData.h>

#include <vector>

class VXXMLElement;

/// The window of the graphical program: the element "view", with a child "column" for each column.
class ViewOptionData final : public VXInterface<ViewOptionData, VX_IID_VIEW_OPTION_DATA_IMPL, VXViewOptionData> {
public:
    static constexpr const char* kElementName = "view";
    static constexpr VXUINT32 kDefaultViewMode = 0x80001;

    static VXPtr<ViewOptionData> create();
    ViewOptionData() { reset(); }

    VXUINT32 getContextMenuFlags() const override { return m_contextMenuFlags; }
    void setContextMenuFlags(VXUINT32 flags) override { change(m_contextMenuFlags, flags); }
    void setContextMenuFlags(VXUINT32 set, VXUINT32 clear) override
    {
        change(m_contextMenuFlags, set | (m_contextMenuFlags & ~clear));
    }
    VXUINT32 getSort() const override { return m_sort; }
    void setSort(VXUINT32 sort) override { change(m_sort, sort); }
    VXUINT32 getSplitPos() const override { return m_splitPos; }
    void setSplitPos(VXUINT32 position) override { change(m_splitPos, position); }
    VXUINT32 getViewMode() const override { return m_viewMode; }
    void setViewMode(VXUINT32 mode) override { change(m_viewMode, mode); }
    VXUINT32 getColumnCount() const override { return static_cast<VXUINT32>(m_columns.size()); }
    void getColumns(VXUINT32 count, ColumnInfo* columns) const override;
    void setColumns(VXUINT32 count, const ColumnInfo* columns) override;
    VXBOOL isDirty() const override { return m_dirty; }
    void setDirty(VXBOOL dirty) override { m_dirty = dirty; }

    /// The defaults; the changed mark stays.
    void reset();
    /// Appends the default columns to those in the list.
    void setDefaultColumns();

    void loadXML(const VXXMLElement& element);
    void saveXML(VXXMLElement& element);

private:
    struct Layout;

    void change(VXUINT32& field, VXUINT32 value)
    {
        field = value;
        m_dirty = true;
    }

    VXBOOL m_dirty = false;
    VXUINT32 m_contextMenuFlags = 0;
    VXUINT32 m_sort = 0;
    VXUINT32 m_splitPos = 0;
    VXUINT32 m_viewMode = 0;
    std::vector<ColumnInfo> m_columns;
};
