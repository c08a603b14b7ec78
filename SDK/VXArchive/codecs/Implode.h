#pragma once

#include "codecs/StreamCodec.h"

// BXL implode (ZIP method 10) in both directions, and expansion of Implode (ZIP method 6).

/// The work-area size of `vximplode_reset`.
std::uint32_t vxGetImplodeBufferSize();
/// Whether `dictSize` is a dictionary size of BXL implode: 1024, 2048 or 4096.
bool vxIsImplodeDictionarySize(unsigned dictSize);
/// Starts a BXL stream. `literalMode` is 0 (binary) or 1 (coded); `dictSize` is 1024, 2048 or 4096.
int vximplode_reset(VXCodecWrite write, void* work, void* context, unsigned literalMode, unsigned dictSize);
/// Appends input.
int vximplode_write(void* work, const std::uint8_t* data, std::uint32_t length);
/// Ends the stream and writes all remaining output.
int vximplode_flush(void* work);

/// The work-area size of `vxexplode`.
std::uint32_t vxGetExplodeBufferSize();
/// Expands a whole BXL stream. The four-byte empty stream gives `CMP_TOO_SHORT`.
int vxexplode(VXCodecRead read, VXCodecWrite write, void* work, void* context);

/// The work-area size of `vxexpl`.
std::uint32_t vxGetExplBufferSize();
/// Expands a whole Implode stream of the variant that the entry's general-purpose flags name.
int vxexpl(VXCodecRead read, VXCodecWrite write, void* work, void* context, std::uint16_t zipFlags);

/// The resumable BXL compressor.
int vxImplodeStreamInit(vx_stream* stream, unsigned literalMode, unsigned dictSize);
int vxImplodeStream(vx_stream* stream, int flush);
int vxImplodeStreamEnd(vx_stream* stream);

/// The resumable BXL expander. Only the end code completes a stream: cut-off data keeps giving `VX_STEP_OK`.
int vxExplodeStreamInit(vx_stream* stream);
int vxExplodeStream(vx_stream* stream, int flush);
int vxExplodeStreamEnd(vx_stream* stream);
