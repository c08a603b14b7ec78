#pragma once

#include <Arcavel/VXTypes.h>

class VXCommonOptionData;

inline constexpr VXCSTR kStandardFilterName = L"{1504-standard}";
inline constexpr VXCSTR kAdvancedFilterName = L"{1506-advanced}";
inline constexpr VXCSTR kAsciiFilterName = L"{1508-ascii}";
inline constexpr VXCSTR kBinaryFilterName = L"{1510-binary}";

// Both add the built-in entries that the set lacks, leave those that the user has edited alone, and return whether
// they added one.

bool validateFilters(VXCommonOptionData& options);
/// Also adds the filter of the files that the quick profiles store, and gives the set a default profile if it has none.
bool validateCompressProfiles(VXCommonOptionData& options);
