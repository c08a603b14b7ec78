#pragma once

// Which system a self-extractor stub runs on, as one bit, or 0 when that cannot be told.

#include <Arcavel/VXStream.h>

#include <optional>
#include <string_view>

/// From the key that the stub's name in the library begins with.
VXUINT32 vxSfxPlatformOfName(std::wstring_view name);

/// From `hint`, if that is the signature of a DOS or Windows header, or else from the first bytes of `program`.
VXUINT32 vxSfxPlatformOfProgram(VXStream* program, VXUINT16 hint);

/// Where the header of `program` has four unused bytes that can take the ZIP marker.
std::optional<VXUINT32> vxSfxMarkOffset(VXBytes program, std::wstring_view name);
