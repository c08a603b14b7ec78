#pragma once

#include <Arcavel/VXTypes.h>

inline constexpr VXUINT32 kMajorVersion = 14;
inline constexpr VXUINT32 kMinorVersion = 50;
/// The build of the program file, and that of the product as a whole.
inline constexpr VXUINT32 kBuildStep = 1217;
inline constexpr VXUINT32 kProductBuild = 10;
