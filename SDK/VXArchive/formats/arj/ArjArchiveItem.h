#pragma once

#include "formats/readonly/ReadOnlyItem.h"

struct ArjHeader;

/// An entry of an ARJ archive. Its stream position is that of the header of its first part.
class ArjArchiveItem final : public ReadOnlyItem {
public:
    explicit ArjArchiveItem(const ArjHeader& header);

    /// The sizes add up. Each part has a checksum of its own, and the item shows the last.
    void addPart(const ArjHeader& part);
};
