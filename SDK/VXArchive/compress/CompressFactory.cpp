/*
 * Chooses and starts the stream class for a compression method. The public functions pack their
 * arguments into a `Request`, and `make` finds the method's row in `kMethods` and calls the maker
 * in the wanted column. Each maker passes on just those parts of the request that its class takes.
 * Bare data and ZIP entries have separate columns, because some methods are offered for only one
 * of them.
 */
#include "compress/BXLCompressStream.h"
#include "compress/BXLExtractStream.h"
#include "compress/BXLImplodeCompressStream.h"
#include "compress/BXLImplodeExtractStream.h"
#include "compress/BZip2CompressStream.h"
#include "compress/BZip2ExtractStream.h"
#include "compress/CompressLZWExtractStream.h"
#include "compress/DeflateCompressStream.h"
#include "compress/DeflateExtractStream.h"
#include "compress/LZMACompressStream.h"
#include "compress/LZMAExtractStream.h"
#include "compress/PPMdCompressStream.h"
#include "compress/PPMdExtractStream.h"
#include "compress/ShrunkExtractStream.h"
#include "compress/WavPackExtractStream.h"
#include "compress/ZOS_CMPSCExtractStream.h"

#include <algorithm>

namespace {

// Stands for a size that the caller did not give, as with bare data; 0 remains a real size.
constexpr VXUINT64 kUnknownSize = VXUINT64_MAX;
/// The model of PPMd, in MiB, for a descriptor that names none.
constexpr VXUINT16 kDefaultPpmdMemory = 256;

/// Everything that the stream of any method is made from.
struct Request {
    // `CompressStream::create` fills the members by position, from here to `bufferSize`, so their
    // order must not change.
    VXStream* stream;
    VX_COMPRESS_METHOD method;
    VXUINT16 level = 0;
    // The meaning depends on the method: flags for most makers that look at it, but the model size
    // in MiB for PPMd.
    VXUINT16 options = 0;
    // Only the two bzip2 makers use this; the others leave it aside.
    VXUINT32 bufferSize = VX_COMPRESS_BUFFER_SIZE;
    // Matters to `explode` only. It is set for ZIP entries and stays 0 for bare data.
    VXUINT16 generalFlags = 0;
    VXUINT64 normalSize = kUnknownSize;
    VXUINT64 storedSize = kUnknownSize;

    bool has(VXUINT16 option) const { return (options & option) != 0; }
};

CompressStreamPtr store(const Request& request)
{
    return CompressStream::create(request.stream, true);
}

CompressStreamPtr unstore(const Request& request)
{
    return CompressStream::create(request.stream, false);
}

// Serves Deflate, Deflate64 and BXL implode when `VX_COMPRESS_OPTION_STREAMING` is set. The class
// is told the method, as it covers them all.
CompressStreamPtr compressResumably(const Request& request)
{
    return BXLCompressStream::create(request.stream, request.method, request.level, request.options,
                                     VX_COMPRESS_BUFFER_SIZE);
}

CompressStreamPtr deflate(const Request& request)
{
    // The option selects another class here, whereas `inflate` hands it to the same class as an
    // argument.
    if (request.has(VX_COMPRESS_OPTION_STREAMING))
        return compressResumably(request);
    return DeflateCompressStream::create(request.stream, request.method, request.level);
}

CompressStreamPtr inflate(const Request& request)
{
    return DeflateExtractStream::create(request.stream, request.method, request.has(VX_COMPRESS_OPTION_STREAMING));
}

CompressStreamPtr explode(const Request& request)
{
    // Serves both Implode and BXL implode, so the method has to go along with the flags.
    return BXLImplodeExtractStream::create(request.stream, request.method, request.generalFlags);
}

CompressStreamPtr implodeBxl(const Request& request)
{
    if (request.has(VX_COMPRESS_OPTION_STREAMING))
        return compressResumably(request);
    return BXLImplodeCompressStream::create(request.stream, request.level,
                                            request.has(VX_COMPRESS_OPTION_CODED_LITERALS));
}

CompressStreamPtr explodeBxl(const Request& request)
{
    // Without the option the block extractor is used, which brings in a resumable reader only if
    // `read` is called on it.
    if (request.has(VX_COMPRESS_OPTION_STREAMING))
        return BXLExtractStream::create(request.stream, request.method, VX_COMPRESS_BUFFER_SIZE);
    return explode(request);
}

CompressStreamPtr bzip2(const Request& request)
{
    return BZip2CompressStream::create(request.stream, request.level, request.bufferSize);
}

CompressStreamPtr bunzip2(const Request& request)
{
    // Without this option, concatenated streams are expanded as one.
    return BZip2ExtractStream::create(request.stream, request.bufferSize,
                                      request.has(VX_COMPRESS_OPTION_SINGLE_STREAM));
}

CompressStreamPtr unlzma(const Request& request)
{
    // An entry supplies both sizes; for bare data both are `kUnknownSize`.
    return LZMAExtractStream::create(request.stream, request.normalSize, request.storedSize);
}

template <class Compressor>
CompressStreamPtr withSettings(const Request& request)
{
    // Level and options go through unchecked, so each compressor has to interpret them itself.
    return Compressor::create(request.stream, request.level, request.options);
}

/// For the extractors that find all they need in the data.
template <class Extractor>
CompressStreamPtr plain(const Request& request)
{
    return Extractor::create(request.stream);
}

using Maker = CompressStreamPtr (*)(const Request&);

/// The makers of one method; null where it is not offered.
struct MethodRow {
    // The key that `make` searches for. The order of the rows is free, but a second row for a
    // method would never be reached.
    VX_COMPRESS_METHOD method;
    Maker compress;
    Maker extract;      ///< For bare data.
    Maker extractEntry; ///< For the data of a ZIP entry.
};

// CMPSC and WavPack can be extracted only from a ZIP entry, and LZW only as bare data. Shrink and
// Implode can be extracted either way but not written.
constexpr MethodRow kMethods[] = {
    {VX_COMPRESS_METHOD_STORE, store, unstore, unstore},
    {VX_COMPRESS_METHOD_SHRINK, nullptr, plain<ShrunkExtractStream>, plain<ShrunkExtractStream>},
    {VX_COMPRESS_METHOD_IMPLODE, nullptr, explode, explode},
    {VX_COMPRESS_METHOD_DEFLATE, deflate, inflate, inflate},
    {VX_COMPRESS_METHOD_DEFLATE64, deflate, inflate, inflate},
    {VX_COMPRESS_METHOD_BXL_IMPLODE, implodeBxl, explodeBxl, explodeBxl},
    {VX_COMPRESS_METHOD_BZIP2, bzip2, bunzip2, bunzip2},
    {VX_COMPRESS_METHOD_LZMA, withSettings<LZMACompressStream>, unlzma, unlzma},
    {VX_COMPRESS_METHOD_CMPSC, nullptr, nullptr, plain<ZOS_CMPSCExtractStream>},
    {VX_COMPRESS_METHOD_WAVPACK, nullptr, nullptr, plain<WavPackExtractStream>},
    {VX_COMPRESS_METHOD_PPMD, withSettings<PPMdCompressStream>, plain<PPMdExtractStream>, plain<PPMdExtractStream>},
    {VX_COMPRESS_METHOD_LZW, nullptr, plain<CompressLZWExtractStream>, nullptr},
};

/// An empty pointer when the method is not offered in that way.
CompressStreamPtr make(Maker MethodRow::*way, const Request& request)
{
    // `way` is a pointer to a member and picks the column, so one search serves all three uses.
    const MethodRow* const row = std::ranges::find(kMethods, request.method, &MethodRow::method);
    // The end test has to come first, because an unknown method has no row to look into.
    // Compressing with LZW finds a row but a null maker, and gives the same empty pointer.
    return row != std::end(kMethods) && row->*way ? (row->*way)(request) : nullptr;
}

} // namespace

CompressStreamPtr CompressStream::create(VXSession* session, VXStream* stream, VXBOOL compress,
                                         VX_COMPRESS_METHOD method, VXUINT16 level, VXUINT16 options, VXUINT32 size)
{
    VX_RAISE_IF(!session || !stream, VX_E_INVALID_PARAMETER, "!pSession || !pStream");
    // The members not listed keep their defaults: no general-purpose flags and unknown sizes.
    CompressStreamPtr created =
        make(compress ? &MethodRow::compress : &MethodRow::extract, {stream, method, level, options, size});
    // Reached for an unknown method as well as for one not offered in this direction. Failures in
    // starting the stream are raised by the maker itself.
    if (!created)
        vxRaise(VX_E_INVALID_PARAMETER);
    return created;
}

VXCompressStreamPtr vxCreateCompressStreamEx(VXSession* session, VXStream* stream, VXBOOL compress,
                                             VX_COMPRESS_METHOD method, VXUINT16 level, VXUINT16 options,
                                             VXUINT32 bufferSize)
{
    return CompressStream::create(session, stream, compress, method, level, options, bufferSize);
}

VXCompressStreamPtr vxCreateCompressStream(VXSession* session, VXStream* stream, VXBOOL compress,
                                           const VXCompressMethod& method, VXUINT32 bufferSize)
{
    // PPMd with options 0 gets 256, while 64 stays 64. For other methods 0 is passed on as it is.
    // `vxCreateCompressStreamEx` makes no such substitution.
    const bool lacksModelSize = method.getMethodID() == VX_COMPRESS_METHOD_PPMD && method.getOptions() == 0;
    return CompressStream::create(session, stream, compress, method.getMethodID(), method.getLevel(),
                                  lacksModelSize ? kDefaultPpmdMemory : method.getOptions(), bufferSize);
}

VXCompressStreamPtr vxCreateEntryExtractStream(VXStream* stream, const VXCompressedEntry& entry, VXUINT16 options)
{
    // Unlike `CompressStream::create`, this returns an empty pointer for a method that is not
    // offered, so the caller has to test for it.
    return make(&MethodRow::extractEntry, {.stream = stream,
                                           .method = entry.method,
                                           .options = options,
                                           .generalFlags = entry.generalFlags,
                                           .normalSize = entry.normalSize,
                                           .storedSize = entry.storedSize});
}
