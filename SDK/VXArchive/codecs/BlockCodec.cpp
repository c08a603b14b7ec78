/*
 * Tells callers how large a work area to provide before they start a block engine. The method
 * number, with VX_CODEC_EXPAND added for expansion, selects a row whose function reports the size.
 */
#include "codecs/BlockCodec.h"

#include "codecs/Cmpsc.h"
#include "codecs/Deflate.h"
#include "codecs/Implode.h"
#include "codecs/Inflate.h"
#include "codecs/Uncompress.h"
#include "codecs/Unshrink.h"

namespace {

/// For what(1).
[[gnu::used, gnu::retain]] constexpr char kIdentification[] = "@(#)Ferrox-C 2.21\r\n"
                                                              "@(#)Build Version ($BuildRev: 1074 $)\r\n"
                                                              "@(#)\r\n";

enum ZipMethod : std::uint32_t {
    kShrink = 1,
    kImplode = 6,
    kDeflate = 8,
    kDeflate64 = 9,
    kBxlImplode = 10,
    kCmpsc = 16,
    // ZIP method numbers have 16 bits, so this one cannot collide with them, nor with a method
    // plus VX_CODEC_EXPAND: expansion asks for 0x18000.
    kUnixCompress = 0x10000,
};

struct WorkAreaRow {
    std::uint32_t methodAndDirection;
    std::uint32_t (*size)();
};

constexpr WorkAreaRow kWorkAreas[] = {
    {kDeflate, vxGetDeflateBufferSize},
    {kDeflate64, vxGetDeflateBufferSize},
    {kBxlImplode, vxGetImplodeBufferSize},
    {VX_CODEC_EXPAND + kShrink, vxGetShrunkBufferSize},
    {VX_CODEC_EXPAND + kImplode, vxGetExplBufferSize},
    {VX_CODEC_EXPAND + kBxlImplode, vxGetExplodeBufferSize},
    {VX_CODEC_EXPAND + kCmpsc, vxGetZOSCMPSCBufferSize},
    {VX_CODEC_EXPAND + kUnixCompress, vxGetLZWBufferSize},
};

} // namespace

std::uint32_t vxGetBufferSize(std::uint32_t methodAndDirection)
{
    for (const WorkAreaRow& row : kWorkAreas)
        if (row.methodAndDirection == methodAndDirection)
            return row.size();
    // Expansion of deflate and Deflate64, 0x8008 and 0x8009, has no row and gets its size here, as
    // unknown numbers do.
    return vxGetInflateBufferSize();
}
