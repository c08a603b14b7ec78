#pragma once

#include "codecs/BlockCodec.h"

#include <algorithm>
#include <span>

/// The record through which a caller steps a resumable engine: it offers input and output space in pieces of any size,
/// and the engine goes as far as both allow. The caller may change the four `*_ptr` and `*_left` fields between steps;
/// no engine keeps a pointer into either buffer. One thread at a time.
struct vx_stream {
    const std::uint8_t* in_ptr = nullptr; ///< Must not be null in a step, even with nothing left.
    std::uint32_t in_left = 0;
    std::uint64_t in_total = 0;

    std::uint8_t* out_ptr = nullptr;
    std::uint32_t out_left = 0;
    std::uint64_t out_total = 0;

    void* engine = nullptr; ///< The engine's state, between its Init and End functions.
    /// Returns `count` * `size` zeroed bytes, aligned like a work area, or null.
    void* (*alloc_cb)(void* data, std::uint32_t count, std::uint32_t size) = nullptr;
    void (*free_cb)(void* data, void* block) = nullptr;
    void* cb_data = nullptr;
};

/// What a step is told about the input.
enum VX_CODEC_FLUSH : int {
    VX_CODEC_RUN = 0,    ///< More may follow.
    VX_CODEC_FINISH = 2, ///< Nothing follows what the record holds.
};

/// The results of the resumable engines. Failures are negative.
enum VX_CODEC_STEP : int {
    VX_STEP_END = 1,           ///< The stream is complete and all output has been handed over.
    VX_STEP_OK = 0,            ///< From a step: call again, with more input or more output space.
    VX_STEP_BAD_RECORD = -1,   ///< No record, or no input pointer.
    VX_STEP_NO_ENGINE = -2,    ///< The record has not been through Init.
    VX_STEP_NO_ALLOCATOR = -3, ///< A call-back is missing; from all but inflate also: an allocation failed.
    VX_STEP_NO_MEMORY = -10,
    VX_STEP_BAD_DICTIONARY = -27,
    VX_STEP_BAD_LITERAL_MODE = -28,
    VX_STEP_BAD_DATA = -29,
    VX_STEP_BAD_BLOCK_TYPE = -30,
    VX_STEP_PREMATURE_END = -31,
};

namespace codecs {

inline std::span<const std::uint8_t> inputOf(const vx_stream& stream)
{
    return {stream.in_ptr, stream.in_left};
}

/// Moves the record past `count` bytes of its input.
inline void consumeInput(vx_stream& stream, std::size_t count)
{
    stream.in_ptr += count;
    stream.in_left -= static_cast<std::uint32_t>(count);
    stream.in_total += count;
}

/// Copies as much of `bytes` as fits to the record's output and returns how much that was.
inline std::size_t deliverOutput(vx_stream& stream, std::span<const std::uint8_t> bytes)
{
    const std::size_t count = std::min<std::size_t>(bytes.size(), stream.out_left);
    stream.out_ptr = std::copy_n(bytes.data(), count, stream.out_ptr);
    stream.out_left -= static_cast<std::uint32_t>(count);
    stream.out_total += count;
    return count;
}

/// The body of an Init function: allocates and starts the engine's state. `noMemory` is the engine's own result for a
/// failed allocation.
template <WorkAreaState State, class... Arguments>
int attachEngine(vx_stream* stream, VX_CODEC_STEP noMemory, Arguments... arguments)
{
    if (!stream)
        return VX_STEP_BAD_RECORD;
    if (!stream->alloc_cb || !stream->free_cb)
        return VX_STEP_NO_ALLOCATOR;
    stream->engine = stream->alloc_cb(stream->cb_data, 1, sizeof(State));
    if (!stream->engine)
        return noMemory;
    startState<State>(stream->engine, arguments...);
    return VX_STEP_OK;
}

/// The body of a step function: checks the record and calls `State::step(record, finishing)`.
template <WorkAreaState State>
int stepEngine(vx_stream* stream, int flush)
{
    if (!stream || !stream->in_ptr)
        return VX_STEP_BAD_RECORD;
    if (!stream->engine)
        return VX_STEP_NO_ENGINE;
    return stateIn<State>(stream->engine).step(*stream, flush == VX_CODEC_FINISH);
}

/// Frees the engine's state, if there is one.
inline void detachEngine(vx_stream& stream)
{
    if (stream.engine)
        stream.free_cb(stream.cb_data, stream.engine);
    stream.engine = nullptr;
}

} // namespace codecs
