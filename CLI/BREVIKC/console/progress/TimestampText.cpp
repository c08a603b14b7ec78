/*
 * Splits a date text into six numbers and checks the date before building a VXDate. takeNumber
 * shortens the view it is given, so parseDateTime walks the text by turns of number and separator.
 */
#include "BREVIKC/console/progress/TimestampText.h"

#include <array>

namespace {

constexpr std::wstring_view kSeparators = L"-- ::";
constexpr int kFirstYear = 1900;
constexpr int kMonths = 12;
constexpr int kLongestMonth = 31;
/// No field of a real time is larger, and no sum of such fields overflows.
constexpr int kLargestField = 9999;

/// Takes the digits off the front of `text`.
std::optional<int> takeNumber(std::wstring_view& text)
{
    int value = 0;
    for (; !text.empty() && text.front() >= L'0' && text.front() <= L'9'; text.remove_prefix(1)) {
        value = value * 10 + (text.front() - L'0');
        // Checked after each digit, so value is at most 9999 before the next step and cannot grow
        // beyond 99999.
        if (value > kLargestField)
            return std::nullopt;
    }
    return value;
}

} // namespace

std::optional<VXDate> parseDateTime(std::wstring_view text)
{
    std::array<int, kSeparators.size() + 1> fields{};
    for (std::size_t index = 0; index < fields.size(); ++index) {
        const std::optional<int> value = takeNumber(text);
        const bool last = index == kSeparators.size();
        if (!value || (!last && !text.starts_with(kSeparators[index])))
            return std::nullopt;
        fields[index] = *value;
        text.remove_prefix(last ? 0 : 1);
    }

    const auto [year, month, day, hour, minute, second] = fields;
    // A missing number arrives as 0, which is refused for year, month and day, while "2024-5-1 ::"
    // passes as midnight.
    if (year < kFirstYear || month < 1 || month > kMonths || day < 1 || day > kLongestMonth)
        return std::nullopt;
    return VXDate(year, month, day, hour, minute, second);
}
