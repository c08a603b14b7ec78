#pragma once

#include "formats/sevenzip/SevenZipAdapter.h"
#include "formats/sevenzip/SevenZipEntry.h"

#include <Arcavel/VXArchiveType.h>

/// One archive or disc image inside the 7-Zip library. Used by one thread at a time.
class SevenZipHandler {
public:
    /// The library must outlive the handler, and `archive` stay open for as long as anything is extracted.
    SevenZipHandler(const SevenZipLibrary& library, VXStream* archive) : m_library(library), m_adapter(library, archive)
    {}
    ~SevenZipHandler();

    /// Comes first, and once. `Status::no` means that the data are not of that type, or that no password opened them.
    sevenzip::Status open(VX_ARCHIVE_TYPE type, SevenZipCallbacks& callbacks);

    VXUINT32 entryCount() const;
    /// An entry stored without a path has an empty one.
    SevenZipEntry getEntry(VXUINT32 index) const;

    /// Extracts one entry, or all in their order. A failure that is not that of one entry raises `VX_E_7Z_ERROR`.
    void extract(std::optional<VXUINT32> index, SevenZipCallbacks& callbacks);

private:
    const SevenZipLibrary& m_library;
    SevenZipAdapter m_adapter;
    sevenzip::IInArchive* m_archive = nullptr;
};
