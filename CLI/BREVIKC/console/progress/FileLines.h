#pragma once

// The lines that name a file while it is worked on. All leave the line open.

#include <Arcavel/VXCompressMethod.h>

/// The columns that the verb of a compression method takes.
inline constexpr VXUINT32 kVerbWidth = 13;

/// @name Shown only with DISPLAY_DETAIL
/// @{
void printAddingFile(VXCSTR name, VX_COMPRESS_METHOD method);
void printUpdatingFile(VXCSTR name, VX_COMPRESS_METHOD method);
/// Says "Testing" instead of the method's verb in the Test command.
void printExtractingFile(VXCSTR name, VX_COMPRESS_METHOD method, bool isFolder);
void printCompressRatio(VXUINT64 compressedSize, VXUINT64 size);
/// @}

void printCopyingFile(VXCSTR name);

/// `part` of `whole` in units of one `scale`th, rounded down. `whole` is neither 0 nor less than `part`.
VXUINT64 shareOf(VXUINT64 part, VXUINT64 whole, VXUINT64 scale);
