#pragma once

#include <Arcavel/VXDate.h>

#include <optional>
#include <string_view>

/// Reads "year-month-day hour:minute:second", in UTC; a number that is left out is 0. Nothing for any other form, and
/// for a year before 1900 or a month or day that no calendar has.
std::optional<VXDate> parseDateTime(std::wstring_view text);
