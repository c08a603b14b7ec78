#pragma once

#include <cstddef>
#include <cstdint>

enum VX_DATA_TYPE : int {
    VX_DATA_BINARY = 0,
    VX_DATA_TEXT = 1,
};

/// Guesses from a sample what kind of data `buffer` holds, to tune a compressor. No data at all counts as text.
VX_DATA_TYPE vxget_data_type(const std::uint8_t* buffer, std::size_t length);
