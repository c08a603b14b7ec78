#pragma once

#include "zip/records/ZipArchiveItem.h"
#include "zip/write/ZipEntrySink.h"

/// Writes the data straight into a rewritable output, behind a provisional header that it then goes back to.
class ZipInPlaceSink final : public ZipEntrySink {
public:
    explicit ZipInPlaceSink(ZipCreateItemData& data) : ZipEntrySink(data) {}

    bool headerFits() const override;
    void commit() override;

private:
    VXStream* begin() override;
    void encryptInPlace();

    ZipArchiveItem::HeaderInfo m_layout;
    VXStreamPtr m_sealed; ///< What the data that wait for the traditional cipher go through.
};
