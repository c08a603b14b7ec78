#pragma once

#include "codecs/StreamCodec.h"

// The Deflate and Deflate64 expander. `plainDeflate` false selects Deflate64. Any input is safe to give to it.

/// The work-area size of the push and pull interfaces.
std::uint32_t vxGetInflateBufferSize();

/// The push interface: expands a whole stream. Returns `CMP_NO_ERROR` (also for no input at all), `CMP_BAD_DATA`,
/// `CMP_BAD_BLOCK_TYPE` or `CMP_PREMATURE_END`; after an error the last piece of output is not written.
int vxinflate(VXCodecRead read, VXCodecWrite write, void* work, void* context, bool plainDeflate);

/// The pull interface: starts a stream in `work`, without reading yet.
int vxinflate_reset(VXCodecRead read, void* work, void* context, bool plainDeflate);
/// Returns the count placed in `buffer`, which is below `size` only at the end of the stream or after an error.
std::uint32_t vxinflate_read(void* work, std::uint8_t* buffer, std::uint32_t size);
/// The error that stopped `vxinflate_read`, if any. It shows once the bytes before it have been delivered, and stays.
int vxinflate_error(void* work);
/// Once the whole stream has been delivered, the count of bytes read beyond its end; until then 0. `firstUnused`, when
/// given, receives their address in the work area, or null.
std::uint32_t vxinflate_unused(void* work, const std::uint8_t** firstUnused);

/// The resumable interface: Init, steps until one gives `VX_STEP_END` or fails, End. The engine takes no byte beyond
/// the end of the stream, so `in_left` then counts what follows it. A failure is reported once, after the bytes before
/// it have been delivered; further steps give `VX_STEP_END`. A record without any input is `VX_STEP_BAD_DATA` when it
/// is finished or stepped a second time.
int vxInflateStreamInit(vx_stream* stream, bool plainDeflate);
int vxInflateStream(vx_stream* stream, int flush);
int vxInflateStreamEnd(vx_stream* stream);
