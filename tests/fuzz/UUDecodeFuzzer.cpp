#include "ReaderFuzzing.h"

/// The first byte chooses between uuencoding and XXencoding; "begin-base64" in the text chooses Base64.
extern "C" int LLVMFuzzerTestOneInput(const VXBYTE* data, std::size_t size)
{
    if (size == 0)
        return 0;
    return fuzzReader(data[0] % 2 ? VX_ARCHIVE_TYPE_XXE : VX_ARCHIVE_TYPE_UUE, {data + 1, size - 1});
}
