#pragma once

#include <cstddef>
#include <cstdint>
#include <new>
#include <type_traits>

// What the block engines share. They are plain functions that neither allocate nor throw: each keeps its whole state
// in a work area of the caller's and moves data through call-backs, which must not throw either. Engines with
// different work areas may run on different threads.

/// Places up to `size` bytes in `buffer` and returns how many; 0 ends the data.
using VXCodecRead = std::uint32_t (*)(std::uint8_t* buffer, std::uint32_t size, void* context);

/// Takes `length` bytes of output. A client that must stop after a failed write makes its read call-back return 0.
using VXCodecWrite = void (*)(const std::uint8_t* data, std::uint32_t length, void* context);

/// The results of the block engines.
enum VX_CODEC_RESULT : int {
    CMP_NO_WORK_AREA = -1,
    CMP_INVALID_CODE = -1, ///< From the expanders that have only one way to fail.
    CMP_NO_ERROR = 0,
    CMP_BAD_DICTIONARY = 1,
    CMP_BAD_LITERAL_MODE = 2,
    CMP_TOO_SHORT = 3,      ///< Too few bytes for a header and a first code.
    CMP_NO_END_CODE = 4,    ///< BXL implode was cut off.
    CMP_BAD_DATA = 5,       ///< A table, a check value or a distance that cannot be right.
    CMP_BAD_BLOCK_TYPE = 6, ///< A kind of block that the format does not have.
    CMP_PREMATURE_END = 7,  ///< The input ended inside the data, or its bits belong to no code.
};

/// The alignment that a work area must have. Its content need not be initialised.
inline constexpr std::size_t VX_WORK_AREA_ALIGNMENT = 8;

/// Added to a ZIP method number to ask `vxGetBufferSize` about expansion.
inline constexpr std::uint32_t VX_CODEC_EXPAND = 0x8000;

/// The size of the work area for a ZIP method number and direction; that of inflate for an unknown one.
std::uint32_t vxGetBufferSize(std::uint32_t methodAndDirection);

namespace codecs {

/// A type that can live in a work area, which is freed or reused without notice.
template <class State>
concept WorkAreaState = std::is_trivially_destructible_v<State> && alignof(State) <= VX_WORK_AREA_ALIGNMENT;

/// Begins the life of an engine's state in a work area.
template <WorkAreaState State, class... Arguments>
State& startState(void* work, Arguments... arguments)
{
    return *::new (work) State(arguments...);
}

/// The state that `startState` put in a work area.
template <WorkAreaState State>
State& stateIn(void* work)
{
    return *std::launder(static_cast<State*>(work));
}

} // namespace codecs
