#pragma once

// The names under which codes and flag words are shown.

#include <Arcavel/VXString.h>

struct CodeText {
    VXUINT64 code;
    VXCSTR text;
};

using CodeTable = std::span<const CodeText>;

/// The text of the first row with this code, or null.
VXCSTR getCodeText(CodeTable table, VXUINT64 code);

/// The text of `flags` itself or else, joined by commas, those of all rows whose bits it has.
VXString formatCodeFlags(CodeTable table, VXUINT32 flags);

/// The same for VX_FILE_TYPE bits.
VXString formatFileTypes(VXUINT32 types);

/// Why a file that was to be moved into an archive is still there, from the status of its removal.
VXCSTR describeKeptSource(VXUINT32 status);

/// In octal, the mode bits that an attribute mask removes.
VXString formatAttribStr(VXUINT32 mask);
