/*
 * Shared helpers that make test data, compress it, expand it and wrap it in an archive.
 * Compressing and expanding go through the public factories and in-memory streams, with small
 * steps so that the streams have to carry state from one call to the next. The helpers check the
 * stream's counts against the real sizes, so each test that uses them covers the counters too.
 */
#include "MethodTesting.h"

#include "core/Crc32.h"

#include <Arcavel/ByteReader.h>
#include <Arcavel/ByteWriter.h>
#include <Arcavel/VXSession.h>

#include <random>

VXPtr<VXCompressStream> compressInto(VXStream* output, VX_COMPRESS_METHOD method, VXUINT16 level, VXUINT16 options,
                                     const std::string& data)
{
    const auto compressor = vxCreateCompressStreamEx(vxCreateSession(), output, true, method, level, options);
    // A compressor that can pull its input is given a source; the others get the data in writes.
    if (auto* puller = vx_qi<VXCompressStreamCopyFrom>(compressor))
        puller->copyFrom(vxMake<StringStream>(data, 1000), data.size(), nullptr, nullptr);
    else
        writeInSteps(compressor, data, 777);
    // The compressor is closed before it is returned, so the output is complete and the caller can
    // read its final counts.
    compressor->close();
    return compressor;
}

std::string compressWith(VX_COMPRESS_METHOD method, VXUINT16 level, VXUINT16 options, const std::string& data)
{
    const auto output = vxMake<StringStream>();
    const auto compressor = compressInto(output, method, level, options, data);
    EXPECT_EQ(compressor->getNormalBytes(), data.size());
    EXPECT_EQ(compressor->getCompressBytes(), output->data.size());
    return output->data;
}

std::string expandEntry(const VXCompressedEntry& entry, const std::string& compressed, VXUINT16 options)
{
    return expandFrom(vxMake<StringStream>(compressed, 3), entry, options);
}

std::string expandFrom(VXStream* source, const VXCompressedEntry& entry, VXUINT16 options)
{
    const auto output = vxMake<StringStream>();
    VXUINT64 written = 0;
    vxCreateEntryExtractStream(source, entry, options)->copyTo(output, VX_COPY_ALL, nullptr, &written);
    EXPECT_EQ(written, output->data.size());
    return output->data;
}

std::string zipAround(const VXCompressedEntry& entry, const std::string& compressed, const std::string& original)
{
    const VXBytes name = bytesOf("data");
    // Both headers of the entry share these fields, from the version needed to the length of the
    // extra field. The date 0x0021 is 1 January 1980, with time 0.
    VXBuffer shared;
    ByteWriter(shared).u16le(10).u16le(entry.generalFlags).u16le(entry.method).u32le(0x00210000);
    // The running checksum is inverted to give the value that ZIP stores.
    ByteWriter(shared).u32le(~vxcrc32(bytesOf(original).data(), original.size(), VX_CRC32_INITIAL));
    ByteWriter(shared).u32le(compressed.size()).u32le(original.size()).u16le(name.size()).u16le(0);

    VXBuffer archive;
    ByteWriter out(archive);
    // The size after the compressed data is the offset of the directory, and the size after the
    // directory entry is its end. The 14 zeros include the offset of the local header, which is 0.
    const VXUINT32 directory = out.bytes(bytesOf("PK\3\4")).bytes(shared).bytes(name).bytes(bytesOf(compressed)).size();
    const VXUINT32 end = out.bytes(bytesOf("PK\1\2")).u16le(10).bytes(shared).zeros(14).bytes(name).size();
    out.bytes(bytesOf("PK\5\6")).zeros(4).u16le(1).u16le(1).u32le(end - directory).u32le(directory).u16le(0);
    return stringOf(archive);
}

std::string expandFirstEntry(const std::string& archive)
{
    // Six bytes skip the signature and the version; the later 8 skip time, date and checksum. The
    // sizes must stand in the local header, as no directory is read.
    ByteReader header(bytesOf(archive).subspan(6));
    VXCompressedEntry entry{};
    entry.generalFlags = header.u16le();
    entry.method = static_cast<VX_COMPRESS_METHOD>(header.u16le());
    EXPECT_NE(entry.method, VX_COMPRESS_METHOD_STORE);
    header.skip(8);
    const VXUINT32 compressedSize = header.u32le();
    entry.normalSize = header.u32le();
    const unsigned nameSize = header.u16le();
    header.skip(nameSize + header.u16le());
    return expandEntry(entry, stringOf(header.bytes(compressedSize)));
}

std::string mixedData(std::size_t size, unsigned seed)
{
    std::mt19937 random(seed);
    std::string data;
    // Adds text, random bytes, a run and a copy of earlier data in turn, so that a compressor
    // meets literals, short repeats and distant matches. The last round may overshoot, and the
    // resize cuts it.
    while (data.size() < size) {
        data += randomText(random() % 6000, random());
        data += randomBytes(random() % 2000, random());
        data.append(random() % 700, static_cast<char>(random()));
        data += data.substr(random() % data.size(), random() % 3000);
    }
    data.resize(size);
    return data;
}

// Appends the low `count` bits of `value`, lowest first, and starts a new byte after every eight
// bits. Putting 0b101 in 3 bits and then 1 in one bit gives the byte 0x0d.
void BitString::put(unsigned value, unsigned count)
{
    for (; count > 0; --count, ++m_count, value >>= 1) {
        if (m_count % 8 == 0)
            bytes += '\0';
        bytes.back() = static_cast<char>(bytes.back() | (value & 1) << m_count % 8);
    }
}
