#pragma once

#include "zip/records/ZipArchiveItem.h"
#include "zip/write/ZipEntrySink.h"

#include <Arcavel/VXProgress.h>

#include <functional>
#include <optional>

/// Collects the data in a buffer, so that the header can go first with its final values. Nothing touches the output
/// before `commit`, which may come on another thread.
class ZipStagedSink final : public ZipEntrySink {
public:
    enum class Manner {
        copied,    ///< The copy from the buffer is a step of its own.
        asInPlace, ///< A short cut for small entries: the bytes and the notifications are those of `ZipInPlaceSink`.
    };

    /// `buffer` is emptied when the sink goes, and then passed to `giveBack` if there is one.
    ZipStagedSink(ZipCreateItemData& data, VXStream* buffer, Manner manner,
                  std::function<void(VXStream*)> giveBack = {});
    ~ZipStagedSink() override;

    bool headerFits() const override;
    bool reportsCopying() const override { return !m_layout; }
    void commit() override;

private:
    VXStream* begin() override { return m_buffer; }
    void copyReported(VXStream* target, VX_PROGRESS kind);

    const VXStreamPtr m_buffer;
    const std::function<void(VXStream*)> m_giveBack;
    std::optional<ZipArchiveItem::HeaderInfo> m_layout;
};
