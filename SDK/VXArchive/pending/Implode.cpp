// The implode engines are still being built.

#include "codecs/Implode.h"

#include <Arcavel/VXException.h>

namespace {

// Being `[[noreturn]]`, it lets the functions below that have a result end in this call without a
// return statement.
[[noreturn]] void unavailable()
{
    vxRaise(VX_E_COMPRESS_INIT, "the implode engines are not available");
}

} // namespace

// clang-format off
[[gnu::weak]] std::uint32_t vxGetImplodeBufferSize() { unavailable(); }
// Raises before any call-back or buffer is used, so nothing has been read or written when the
// exception arrives.
[[gnu::weak]] int vximplode_reset(VXCodecWrite, void*, void*, unsigned, unsigned) { unavailable(); }
[[gnu::weak]] int vximplode_write(void*, const std::uint8_t*, std::uint32_t) { unavailable(); }
[[gnu::weak]] int vximplode_flush(void*) { unavailable(); }
[[gnu::weak]] std::uint32_t vxGetExplodeBufferSize() { unavailable(); }
[[gnu::weak]] int vxexplode(VXCodecRead, VXCodecWrite, void*, void*) { unavailable(); }
[[gnu::weak]] std::uint32_t vxGetExplBufferSize() { unavailable(); }
[[gnu::weak]] int vxexpl(VXCodecRead, VXCodecWrite, void*, void*, std::uint16_t) { unavailable(); }
[[gnu::weak]] int vxImplodeStreamInit(vx_stream*, unsigned, unsigned) { unavailable(); }
[[gnu::weak]] int vxImplodeStream(vx_stream*, int) { unavailable(); }
// Returns a code instead of raising, so clean-up code can call it without having to deal with an
// exception. There is no stream state to release, as `vxImplodeStreamInit` raises.
[[gnu::weak]] int vxImplodeStreamEnd(vx_stream*) { return VX_STEP_NO_ENGINE; }
[[gnu::weak]] int vxExplodeStreamInit(vx_stream*) { unavailable(); }
[[gnu::weak]] int vxExplodeStream(vx_stream*, int) { unavailable(); }
// Reports by code for the same reason as `vxImplodeStreamEnd`.
[[gnu::weak]] int vxExplodeStreamEnd(vx_stream*) { return VX_STEP_NO_ENGINE; }
// clang-format on
