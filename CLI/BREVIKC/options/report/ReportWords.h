#pragma once

// The wording that the sections of the settings report share.

#include "BREVIKC/console/CodeTable.h"
#include "BREVIKC/options/OptionIds.h"

#include <Arcavel/VXPolicyData.h>

#include <span>

class ZipOptions;

inline constexpr VXCSTR kDisabled = L"Disabled";
inline constexpr VXCSTR kNone = L"None";

VXString enabledIf(bool on);
VXString orElse(const VXString& text, VXCSTR fallback);
VXString join(std::span<const VXString> texts, VXCSTR separator);
/// "(NULL)" for a code that has no name.
VXString nameOf(CodeTable table, VXUINT64 code);
/// The patterns of one of a filter's lists, which may be null.
VXString patternsText(VXCSTR patterns);
/// What follows a value that the policy has locked.
VXString lockMark(const ZipOptions& options, VX_LOCK lock);
/// The mode in an attribute word, in octal.
VXString modeText(const ZipOptions& options, VXUINT32 attributes);

/// "Label = value".
VXString setting(VXCSTR label, const VXString& value);
VXString setting(OptionId option, const VXString& value);
/// The same for the OpenPGP twin of a setting.
VXString openPGPSetting(OptionId option, const VXString& value);
void printColumns(const VXString& left, const VXString& right);

/// @name The sections
/// @{
void printShortSettings(const ZipOptions& options);
void printLongSettings(const ZipOptions& options);
void printSfxSettings(const ZipOptions& options);
void printFilterSettings(const ZipOptions& options, bool adding);
/// @}
