/*
 * Starts a resumable Deflate, Deflate64 or BXL engine, with one constructor for compressing and
 * one for expanding. Both delegate to the private constructor, which stores the matching step and
 * end functions and prepares the record, and then call the init function on that record.
 */
#include "compress/StreamEngine.h"

#include "codecs/Deflate.h"
#include "codecs/Implode.h"
#include "codecs/Inflate.h"
#include "compress/MethodRules.h"

#include <Arcavel/VXCompressStream.h>

#include <cstdlib>

namespace {

// Gives a new record a valid input pointer until the caller supplies data.
constexpr VXBYTE kNoInput[1] = {};

void* allocateZeroed(void*, VXUINT32 count, VXUINT32 size)
{
    return std::calloc(count, size);
}

void freeBlock(void*, void* block)
{
    std::free(block);
}

} // namespace

// The constructors treat each method other than Deflate and Deflate64 as BXL, so ask here before
// constructing.
bool StreamEngine::supports(VX_COMPRESS_METHOD method)
{
    return isDeflateMethod(method) || method == VX_COMPRESS_METHOD_BXL_IMPLODE;
}

StreamEngine::StreamEngine(int (*step)(vx_stream*, int), int (*end)(vx_stream*))
    : m_step(step), m_end(end), m_record{.in_ptr = kNoInput, .alloc_cb = allocateZeroed, .free_cb = freeBlock}
{}

StreamEngine::StreamEngine(VX_COMPRESS_METHOD method, VXUINT16 level, VXUINT16 options)
    : StreamEngine(isDeflateMethod(method) ? vxDeflateStream : vxImplodeStream,
                   isDeflateMethod(method) ? vxDeflateStreamEnd : vxImplodeStreamEnd)
{
    level = normalLevel(method, level);
    const int err = isDeflateMethod(method)
                        ? vxDeflateStreamInit(&m_record, level, method == VX_COMPRESS_METHOD_DEFLATE)
                        : vxImplodeStreamInit(&m_record, options & VX_COMPRESS_OPTION_CODED_LITERALS, level);
    // The delegated constructor has already finished, so by the language's rules raising here
    // still runs the destructor, and m_end is called even after a failed init.
    VX_RAISE_IF(err, VX_E_COMPRESS_INIT);
}

StreamEngine::StreamEngine(VX_COMPRESS_METHOD method)
    : StreamEngine(isDeflateMethod(method) ? vxInflateStream : vxExplodeStream,
                   isDeflateMethod(method) ? vxInflateStreamEnd : vxExplodeStreamEnd)
{
    const int err = isDeflateMethod(method) ? vxInflateStreamInit(&m_record, method == VX_COMPRESS_METHOD_DEFLATE)
                                            : vxExplodeStreamInit(&m_record);
    VX_RAISE_IF(err, VX_E_COMPRESS_INIT);
}
