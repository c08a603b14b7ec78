#pragma once

#include <Arcavel/VXListeners.h>

class ZipOptions;

/// Applies the Rename, Owner, Overwrite and 204 options to the items that the engine adds and extracts.
class ItemListener final : public VXItemFilterListener2 {
public:
    explicit ItemListener(ZipOptions& options) : m_options(options) {}

    VXUINT32 onFilterItem(VXArchiveRootFolder* root, VXCSTR name, VXStat& stat, FILTER_ACTION action) override;
    VXUINT32 onFilterItem2(VXArchiveRootFolder* root, VXString& name, VXStat& stat, FILTER_ACTION action) override;
    VXUINT32 onReplaceItem(VXArchiveRootFolder* root, VXCSTR name, const VXStat& existing, const VXStat& incoming,
                           FILTER_ACTION action, VXString& newName) override;

private:
    ZipOptions& m_options;
};
