#pragma once

#include "streams/FilteredStream.h"
#include "support/StringStream.h"
#include "support/TempFolder.h"
#include "support/Testing.h"

#include <Arcavel/VXCompressStream.h>

/// A stream that cannot seek, and that raises VX_E_STREAM_ERROR once `limit` bytes have passed.
class FaultyPipe final : public FilteredStream {
public:
    FaultyPipe(VXStream* inner, VXUINT64 limit) : FilteredStream(inner), m_limit(limit) {}

    VXUINT32 read(void* buffer, VXUINT32 size) override { return checked()->read(buffer, size); }
    VXUINT32 write(const void* buffer, VXUINT32 size) override { return checked()->write(buffer, size); }
    VXUINT32 getStat(VXStat*) override { return VX_STREAM_READ | VX_STREAM_WRITE; }
    VXStreamPtr clone() override { return nullptr; }

private:
    VXStream* checked()
    {
        VX_RAISE_IF(m_pStream->tell() >= m_limit, VX_E_STREAM_ERROR);
        return m_pStream;
    }

    const VXUINT64 m_limit;
};

/// Compresses through the factory to `output`, by whichever way the method takes its input, and closes the stream.
VXPtr<VXCompressStream> compressInto(VXStream* output, VX_COMPRESS_METHOD method, VXUINT16 level, VXUINT16 options,
                                     const std::string& data);
/// The same, into a string.
std::string compressWith(VX_COMPRESS_METHOD method, VXUINT16 level, VXUINT16 options, const std::string& data);
/// Expands by `copyTo`, from a source that delivers its bytes in small pieces.
std::string expandEntry(const VXCompressedEntry& entry, const std::string& compressed, VXUINT16 options = 0);
/// Expands by `copyTo` from `source`.
std::string expandFrom(VXStream* source, const VXCompressedEntry& entry, VXUINT16 options = 0);

/// A ZIP archive with the one entry "data", for other programs to read.
std::string zipAround(const VXCompressedEntry& entry, const std::string& compressed, const std::string& original);
/// Expands the first entry of an archive that another program wrote.
std::string expandFirstEntry(const std::string& archive);

/// Text, binary noise and long runs, which between them reach every path of a coder.
std::string mixedData(std::size_t size, unsigned seed = 1);

/// Collects fields of bits, least significant first.
class BitString {
public:
    void put(unsigned value, unsigned count);
    std::string bytes;

private:
    std::size_t m_count = 0;
};
