/*
 * Checks which texts parseDateTime accepts as a date and time.
 */
#include "BREVIKC/console/progress/TimestampText.h"
#include "support/Testing.h"

namespace {

TEST(TimestampText, ReadsOnlyTimesThatACalendarCanHold)
{
    // Each part is checked against a range of its own, not against the month, so February 30
    // passes. The seconds may be empty if their colon is there, and a year too long for a number
    // is refused.
    const std::pair<std::wstring_view, bool> cases[] = {
        {L"2026-12-28 18:04:05", true},
        {L"2026-02-30 00:00:00", true},
        {L"2026-12-28 18:04:", true},
        {L"2026/12/28 18:04:05", false},
        {L"2026-12-28 18:04", false},
        {L"1899-12-31 23:59:59", false},
        {L"2026-13-01 00:00:00", false},
        {L"2026-00-01 00:00:00", false},
        {L"2026-12-32 00:00:00", false},
        {L"2026-12-00 00:00:00", false},
        {L"99999999999999999999-1-1 0:0:0", false},
        {L"--  ::", false},
    };
    for (const auto& [text, valid] : cases)
        EXPECT_EQ(parseDateTime(text).has_value(), valid) << vxNarrow(VXString(text).str());
}

} // namespace
