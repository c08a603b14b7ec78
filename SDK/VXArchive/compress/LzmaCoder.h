#pragma once

#include <Arcavel/VXCompressStream.h>

#include <array>
#include <lzma.h>

// ZIP's LZMA data begins with two version bytes, the size of the properties (2 bytes) and the properties.
inline constexpr VXUINT16 kLzmaPropertiesSize = 5;
inline constexpr VXUINT32 kLzmaHeaderSize = 4 + kLzmaPropertiesSize;

/// One run of liblzma's raw LZMA coder, in either direction.
class LzmaCoder {
public:
    using Start = lzma_ret (*)(lzma_stream*, const lzma_filter*);

    /// `start` is lzma_raw_encoder or lzma_raw_decoder; `refusedStatus` is raised when it refuses the options.
    LzmaCoder(Start start, lzma_options_lzma options, VXUINT32 refusedStatus)
    {
        const lzma_filter filters[] = {{LZMA_FILTER_LZMA1EXT, &options}, {LZMA_VLI_UNKNOWN, nullptr}};
        check(start(&m_stream, filters), refusedStatus);
    }
    LzmaCoder(const LzmaCoder&) = delete;
    LzmaCoder& operator=(const LzmaCoder&) = delete;
    ~LzmaCoder() { lzma_end(&m_stream); }

    /// Moves all data from `read(buffer, size)` to `write(bytes)`. Bad or cut data raises VX_E_COMPRESS_BAD_DATA.
    template <class Read, class Write>
    void pump(Read read, Write write)
    {
        std::array<VXBYTE, VX_COMPRESS_BUFFER_SIZE> input;
        std::array<VXBYTE, VX_COMPRESS_BUFFER_SIZE> output;
        lzma_action action = LZMA_RUN;
        for (lzma_ret result = LZMA_OK; result != LZMA_STREAM_END;) {
            if (m_stream.avail_in == 0 && action == LZMA_RUN) {
                m_stream.next_in = input.data();
                m_stream.avail_in = read(input.data(), input.size());
                action = m_stream.avail_in == 0 ? LZMA_FINISH : LZMA_RUN;
            }
            m_stream.next_out = output.data();
            m_stream.avail_out = output.size();
            result = lzma_code(&m_stream, action);
            write(VXBytes(output.data(), m_stream.next_out));
            check(result, VX_E_COMPRESS_BAD_DATA);
        }
    }

private:
    static void check(lzma_ret result, VXUINT32 status)
    {
        VX_RAISE_IF(result != LZMA_OK && result != LZMA_STREAM_END,
                    result == LZMA_MEM_ERROR ? VX_E_OUT_OF_MEMORY : status);
    }

    lzma_stream m_stream{};
};

/// How the first byte of the properties packs the three bit counts: as digits of these bases.
inline constexpr unsigned kLzmaContextBitsBase = 9;
inline constexpr unsigned kLzmaLiteralPositionBitsBase = 5;
