/*
 * Hands the fuzzer's bytes unchanged to fuzzReader as a BZip2 archive.
 */
#include "ReaderFuzzing.h"

extern "C" int LLVMFuzzerTestOneInput(const VXBYTE* data, std::size_t size)
{
    return fuzzReader(VX_ARCHIVE_TYPE_BZIP2, {data, size});
}
