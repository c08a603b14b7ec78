#pragma once

#include <Arcavel/VXTypes.h>

/// A line-end convention.
enum VX_EOL : VXINT32 {
    VX_EOL_NONE = 0, ///< Leave line ends as they are.
    VX_EOL_CRLF = 1,
    VX_EOL_CR = 2,
    VX_EOL_LF = 3,
    VX_EOL_HOST = 4, ///< The host's convention: LF.
    VX_EOL_EBCDIC_NL = 5,
    VX_EOL_EBCDIC_LF = 6,
    VX_EOL_EBCDIC_CRLF = 7,
    VX_EOL_EBCDIC_LFCR = 8,
    VX_EOL_EBCDIC_CRNL = 9,
    VX_EOL_REMOVE = 10, ///< Drop every CR and LF.
};

/// Whether an item's data is text.
enum VX_CONTENT_TYPE : VXUINT32 {
    VX_CONTENT_TEXT = 0,
    VX_CONTENT_BINARY = 1,
    VX_CONTENT_UNKNOWN = 2, ///< To be decided from the data.
};
