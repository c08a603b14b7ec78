#pragma once

#include "codecs/StreamCodec.h"

// The Deflate and Deflate64 compressor. `plainDeflate` false selects Deflate64. Level 1 is the fastest and 9 the most
// thorough; other levels count as the nearer of the two. The output depends only on the data, the level and the
// format: not on the interface used, nor on how the data is cut into pieces. No input is ever refused.

/// The work-area size of the block interface.
std::uint32_t vxGetDeflateBufferSize();

/// Starts a stream in `work`, which must stay in place until the stream has been flushed.
int vxdeflate_reset(VXCodecWrite write, void* work, void* context, unsigned level, bool plainDeflate);
/// Appends input.
int vxdeflate_write(void* work, const std::uint8_t* data, std::uint32_t length);
/// Ends the stream and writes all remaining output. Another stream needs another reset.
int vxdeflate_flush(void* work);

/// Compresses all that `read` delivers as one stream.
int vxdeflate(VXCodecRead read, VXCodecWrite write, void* work, void* context, unsigned level, bool plainDeflate);

/// The resumable interface: Init, steps with `VX_CODEC_RUN` while there is input, steps with `VX_CODEC_FINISH` until
/// one gives `VX_STEP_END`, End. Further steps write nothing and give `VX_STEP_OK`.
int vxDeflateStreamInit(vx_stream* stream, unsigned level, bool plainDeflate);
int vxDeflateStream(vx_stream* stream, int flush);
int vxDeflateStreamEnd(vx_stream* stream);
