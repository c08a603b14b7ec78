#pragma once

#include "compress/CallbackStatus.h"
#include "formats/rar/RarFormat.h"
#include "formats/readonly/PackedData.h"

#include <deque>
#include <memory>
#include <variant>

struct archive;

/// Expands one RAR entry, or a solid run of them, through libarchive, which is loaded when it is first needed.
///
/// The library never sees the archive's own headers. It is fed a small archive made up here, of one volume, with the
/// packed data under headers that hold nothing else. So names, links, volumes and other entries cannot lead it astray.
class RarDecoder {
public:
    /// The entries of `run` must outlive the decoder.
    RarDecoder(const RarFormat& format, VXStream* volumes, std::vector<const RarEntry*> run);
    RarDecoder(const RarDecoder&) = delete;
    RarDecoder& operator=(const RarDecoder&) = delete;

    /// Whether `entry` is of this run and has not been passed yet.
    bool canReach(const RarEntry& entry) const;
    /// Passes over what comes before `entry`, then hands its data to `sink`. False when they, or those of an entry
    /// before in the run, are corrupt; raises `VX_E_RAR_ERROR` when the library cannot begin the run. After false
    /// or a raise, the decoder must not be used again.
    bool expand(const RarEntry& entry, const PackedData::Sink& sink);

private:
    static ssize_t feed(archive*, void* self, const void** data) noexcept;
    VXBytes nextInput();
    void check(int status);

    VXStream* m_volumes;
    std::vector<const RarEntry*> m_run;
    std::size_t m_passed = 0;
    std::deque<std::variant<VXBuffer, RarExtent>> m_unread;
    VXBuffer m_input;
    CallbackStatus m_callbackStatus;
    std::unique_ptr<archive, int (*)(archive*)> m_reader;
};
