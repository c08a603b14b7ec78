#pragma once

// The forms that the value of an option can take. A number that does not fit is malformed: none wraps.

#include "BREVIKC/options/KeywordSearch.h"

#include <Arcavel/VXBuffer.h>
#include <Arcavel/VXDate.h>

#include <optional>
#include <vector>

enum VX_DATE_ORDER : int;

/// The elements between the commas, empty ones included.
std::vector<std::string_view> splitList(std::string_view list);

/// Applies a list of keywords to `bits` from left to right: a complement keeps its bits, 0 clears all, and any other
/// value sets its bits. Returns the status of the first lookup that fails, and then leaves `bits` alone.
VXUINT32 combineKeywords(std::string_view list, KeywordTable table, VXUINT32& bits);

/// Takes the leading decimal digits off `text`. None at all count as 0.
std::optional<VXUINT64> takeDigits(std::string_view& text, VXUINT64 max = VXUINT64_MAX);
/// A text that is nothing but a number in that range.
std::optional<VXUINT32> parseNumber(std::string_view text, VXUINT32 min = 0, VXUINT32 max = VXUINT32_MAX,
                                    int radix = 10);

/// Bytes: digits, and perhaps one of the units B, K, M, G and T, after which anything may follow.
std::optional<VXUINT64> parseSizeValue(std::string_view text);

struct TimeSpan {
    VXDateSpan span;
    bool wholeDays;
};

/// Digits, and perhaps one of the units D (the default), H, M and S, after which anything may follow.
std::optional<TimeSpan> parseTimeSpan(std::string_view text);

/// The local midnight that begins a day, which is written in six or eight digits.
std::optional<VXDate> readDate(std::string_view text, VX_DATE_ORDER order);
VXDate startOfToday();

/// At least one pair of hexadecimal digits.
std::optional<VXBuffer> parseHexBytes(std::string_view text);
