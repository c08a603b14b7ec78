#pragma once

#include "text/VXStringFormat.h"

#include <Arcavel/VXArchiveType.h>
#include <Arcavel/VXDelayArchive.h>
#include <Arcavel/VXOptionIds.h>

#include <memory>
#include <optional>
#include <string>

class RecipientView;

/// Prints the listing of the View command. Items appear in the order in which they are given.
class ZipView {
public:
    /// Starts the listing of an archive, in the layout that the settings name. Null lets go of the last one.
    void reset(VXDelayArchive* archive);
    /// Lists an item, unless it is a folder without an entry of its own.
    void displayItem(VXArchiveItem* item);
    /// The totals; nothing when no item was listed.
    void displaySummary();

private:
    void displayList(const VXArchiveItem& item) const;
    void displayDetail(const VXArchiveItem& item) const;
    void displayStoredData(const VXArchiveItem& item) const;
    void displayCompression(VXUINT64 size, VXUINT64 compressedSize) const;
    VXString getCmpMethodStr(const VXArchiveItem& item) const;
    void appendMethod(std::wstring& out, const VXArchiveItem& item) const;
    VXString getAttributeStr(const VXArchiveItem& item) const;
    void appendAttributes(std::wstring& out, const VXArchiveItem& item) const;
    /// The size or the compressed size, as `usage` names it, in a column of the list; "?" when it is not known.
    void appendSize(std::wstring& out, const VXArchiveItem& item, VXUINT32 usage) const;
    VXString sizeText(VXUINT64 size) const;
    VXString ratioText(VXUINT64 size, VXUINT64 compressedSize) const;
    const VXString& dateColumns(const VXArchiveItem& item) const;

    VXPtr<VXDelayArchive> m_archive;
    std::shared_ptr<RecipientView> m_recipients;
    VX_VIEW_MODE m_viewMode = VX_VIEW_NORMAL;
    VXStringFormat m_formatter;
    VXUINT64 m_totalSize = 0;
    VXUINT64 m_totalCompressedSize = 0;
    VXUINT32 m_itemCount = 0;
    mutable std::optional<VXDate> m_lastDate; ///< The date of the last row, if it had one,
    mutable VXString m_lastDateColumns;       ///< and how it was shown; empty before the first row.
    mutable std::wstring m_row;               ///< The row being built, kept for its room.
    mutable VXString m_path;
};
