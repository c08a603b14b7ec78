#pragma once

#include "streams/ItemStream.h"

#include <Arcavel/VXHash.h>

class ItemIdStream;
using ItemIdStreamPtr = VXPtr<ItemIdStream>;

/// Hashes an item's plain data with SHA-1, and hands the hash to the progress listeners as the item's identifier.
/// An item that is empty, or ends with a failure, has none.
class ItemIdStream final : public ItemStream {
public:
    static ItemIdStreamPtr create(VXArchiveContext* context, VXArchiveRootFolder* archive);

    ItemIdStream(VXArchiveContext* context, VXArchiveRootFolder* archive) : ItemStream(context, archive) {}
    ~ItemIdStream() override;

    /// Closes the current item and takes up the next.
    void reset(VXStream* stream, VXArchiveItem* item) { bind(stream, item); }

private:
    void beginItem() override;
    void watch(VXBytes bytes, VXUINT32 transferred) override;
    void endItem(VXUINT32 status, bool begun) override;

    VXHashPtr m_hash;
    bool m_hasData = false;
};

/// `stream` behind an `ItemIdStream` when the context asks for item identifiers; otherwise `stream` itself.
VXStreamPtr vxGetItemIdStream(VXArchiveContext* context, VXStream* stream, VXArchiveRootFolder* archive,
                              VXArchiveItem* item);
