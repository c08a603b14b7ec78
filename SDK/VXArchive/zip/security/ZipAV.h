#pragma once

#include "zip/records/ZipArchiveItem.h"

/// Notices an archive's authenticity record. The record is sealed with a secret of the program that made it, so it can
/// never be shown to be valid here; only the entries' own check values can be tested.
class ZipAV {
public:
    void processItem(const ZipArchiveItem& item)
    {
        m_containsVXAV = m_containsVXAV || item.findExtraField(ZIP_EXTRA_AUTHENTICITY);
    }

    bool containsVXAV() const { return m_containsVXAV; }
    /// Whether the entry's data are to be run through `ZipAVHash`.
    bool needAVHash(const ZipArchiveItem& item) const
    {
        return m_containsVXAV && (item.getInternalAttributes() & ZIP_INTERNAL_AUTHENTICITY);
    }

private:
    bool m_containsVXAV = false;
};
