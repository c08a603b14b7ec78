/*
 * Drives libarchive over a made-up archive held as a queue of headers and extents. The constructor
 * fills the queue, the library pulls from it through feed and nextInput, and expand steps through
 * the headers while m_passed counts them. Errors raised inside the callback are kept in
 * m_callbackStatus and raised again once the library has returned.
 */
#include "formats/rar/RarDecoder.h"

#include "core/SharedLibrary.h"

#include <algorithm>
#include <array>

#include <archive.h>

namespace {

constexpr VXUINT32 kBufferSize = 64 * 1024;

struct LibArchive {
    // Declared first because members are initialised in order and the imports below use it.
    const SharedLibrary library{"libarchive.so.13", VX_E_NOT_INITIALIZED};
    VX_IMPORT(library, archive_read_new);
    VX_IMPORT(library, archive_read_free);
    VX_IMPORT(library, archive_read_support_format_rar);
    VX_IMPORT(library, archive_read_support_format_rar5);
    VX_IMPORT(library, archive_read_open);
    VX_IMPORT(library, archive_read_next_header);
    VX_IMPORT(library, archive_read_data);
    VX_IMPORT(library, archive_error_string);
};

const LibArchive& lib()
{
    static const LibArchive loaded;
    return loaded;
}

} // namespace

RarDecoder::RarDecoder(const RarFormat& format, VXStream* volumes, std::vector<const RarEntry*> run)
    : m_volumes(volumes), m_run(std::move(run)), m_reader(lib().archive_read_new(), lib().archive_read_free)
{
    VX_RAISE_IF(!m_reader, VX_E_OUT_OF_MEMORY);
    m_unread.emplace_back(VXBuffer(vxBytes(format.signature.data(), format.signature.size())));
    m_unread.emplace_back(format.writeStart(m_run.size() > 1));
    for (const RarEntry* entry : m_run) {
        // The first entry is never marked solid, as nothing comes before it in the made-up
        // archive.
        m_unread.emplace_back(format.writeEntry(*entry, entry != m_run.front()));
        for (const RarExtent& extent : entry->extents) {
            // An empty piece would look like the end of the input to the library.
            if (extent.size != 0)
                m_unread.emplace_back(extent);
        }
    }
    m_unread.emplace_back(format.writeEnd());

    check((&format == &g_rar5 ? lib().archive_read_support_format_rar5
                              : lib().archive_read_support_format_rar)(m_reader.get()));
    // The queue must be full by now, since the library may ask for input from here on. It keeps
    // `this` for the callback, so the decoder must not move.
    check(lib().archive_read_open(m_reader.get(), this, nullptr, feed, nullptr));
}

bool RarDecoder::canReach(const RarEntry& entry) const
{
    // The entries lie in one array, so a run is in the order of their addresses.
    return std::ranges::binary_search(std::span(m_run).subspan(m_passed), &entry);
}

// The entry must satisfy canReach, or the loop would run past the end of the run.
bool RarDecoder::expand(const RarEntry& entry, const PackedData::Sink& sink)
{
    for (const RarEntry* reached = nullptr; reached != &entry;) {
        const bool isFirst = m_passed == 0;
        reached = m_run[m_passed++];
        archive_entry* header = nullptr;
        const int status = lib().archive_read_next_header(m_reader.get(), &header);
        // Past the first header, only the data of an entry before can have stopped the library.
        if (status != ARCHIVE_OK && !isFirst) {
            m_callbackStatus.raiseKept();
            return false;
        }
        check(status);
    }

    std::array<VXBYTE, kBufferSize> buffer;
    // Succeeds only if exactly the declared size arrives before the library reports the end. A
    // surplus is refused before it reaches the sink, and a negative count is a failure.
    for (VXUINT64 left = entry.size;;) {
        const la_ssize_t count = lib().archive_read_data(m_reader.get(), buffer.data(), buffer.size());
        m_callbackStatus.raiseKept();
        if (count <= 0 || static_cast<VXUINT64>(count) > left)
            return count == 0 && left == 0;
        sink(VXBytes(buffer).first(static_cast<std::size_t>(count)));
        left -= static_cast<VXUINT64>(count);
    }
}

// No exception may pass through the library's C code, so the guard catches it. The size then still
// holds the fatal code, which makes the library stop.
ssize_t RarDecoder::feed(archive*, void* self, const void** data) noexcept
{
    auto& decoder = *static_cast<RarDecoder*>(self);
    ssize_t size = ARCHIVE_FATAL;
    decoder.m_callbackStatus.guard([&] {
        const VXBytes input = decoder.nextInput();
        *data = input.data();
        size = std::ssize(input);
    });
    return size;
}

// Returns an empty span once the queue is used up. An extent is consumed in place: 150000 bytes go
// out as 65536, 65536 and 18928. The bytes stay in m_input because the library reads them after
// the return.
VXBytes RarDecoder::nextInput()
{
    if (m_unread.empty())
        return {};
    auto* const extent = std::get_if<RarExtent>(&m_unread.front());
    if (extent) {
        m_input.resize(std::min<VXUINT64>(extent->size, kBufferSize));
        m_volumes->seek(static_cast<VXINT64>(extent->offset), VX_SEEK_DIR_BEGIN, extent->volume);
        vxReadExactly(m_volumes, m_input.data(), m_input.size(), VX_E_FILE_CANNOT_READ);
        extent->offset += m_input.size();
        extent->size -= m_input.size();
    } else {
        m_input = std::get<VXBuffer>(std::move(m_unread.front()));
    }
    // `extent` points into the front element, so it must be tested before the pop.
    if (!extent || extent->size == 0)
        m_unread.pop_front();
    return m_input;
}

void RarDecoder::check(int status)
{
    // An error from the callback comes first, as it is the cause of the status the library
    // reports.
    m_callbackStatus.raiseKept();
    VX_RAISE_IF(status != ARCHIVE_OK, VX_E_RAR_ERROR, lib().archive_error_string(m_reader.get()));
}
