#pragma once

#include "support/StringStream.h"
#include "support/TempFolder.h"
#include "support/Testing.h"

#include <Arcavel/VXCompressStream.h>

/// Compresses through the factory to `output`, by whichever way the method takes its input, and closes the stream.
VXPtr<VXCompressStream> compressInto(VXStream* output, VX_COMPRESS_METHOD method, VXUINT16 level, VXUINT16 options,
                                     const std::string& data);
/// The same, into a string.
std::string compressWith(VX_COMPRESS_METHOD method, VXUINT16 level, VXUINT16 options, const std::string& data);
/// Expands by `copyTo`, from a source that delivers its bytes in small pieces.
std::string expandEntry(const VXCompressedEntry& entry, const std::string& compressed, VXUINT16 options = 0);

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
