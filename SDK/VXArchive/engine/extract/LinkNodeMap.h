#pragma once

#include <Arcavel/VXArchiveItem.h>
#include <Arcavel/VXFileSystem.h>

#include <unordered_map>

class VXArchiveContext;

/// Where the items that hard links refer to were extracted. A hard link is only ever made to a file found here.
class LinkNodeMap final : public VXInterface<LinkNodeMap, VX_IID_LINK_NODE_MAP> {
public:
    /// The map that the context keeps for the archive; without a context, a new one.
    static VXPtr<LinkNodeMap> of(VXArchiveContext* context, VXArchiveRootFolder* archive);

    /// Notes that the file `path` now holds the data of `item`.
    void add(VXArchiveItem* item, VXCSTR path);
    /// Empty when the item was not extracted, or something else has taken its place since.
    VXString find(const VXArchiveItem* item) const;

private:
    struct Node {
        VXPtr<VXArchiveItem> item; ///< Keeps its address from being used again.
        VXString path;
        VXFileIdentity identity;
    };

    std::unordered_map<const VXArchiveItem*, Node> m_nodes;
};
