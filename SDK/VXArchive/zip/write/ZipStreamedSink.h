#pragma once

#include "zip/write/ZipEntrySink.h"

/// Writes strictly forward and without a buffer: the header holds zeros, and a data descriptor follows the data.
class ZipStreamedSink final : public ZipEntrySink {
public:
    explicit ZipStreamedSink(ZipCreateItemData& data) : ZipEntrySink(data) {}

    void commit() override;

private:
    VXStream* begin() override;
};
