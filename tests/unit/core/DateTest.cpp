/*
 * Checks how dates convert from and to file times, DOS words, ASN.1 times and local time, and how
 * they compare and subtract. Dates hold seconds since 1970 in UTC. Local time depends on the TZ
 * variable of the whole process, so tests that need a zone use the fixture, which sets it before
 * and puts UTC back after each of them.
 */
#include "support/Testing.h"

#include <Arcavel/VXDate.h>

#include <openssl/asn1.h>

#include <cstdlib>

namespace {

/// Central European time; in 2024 summer time ran from 31 March to 27 October, changing at 01:00 UTC.
class DateInBerlin : public testing::Test {
    void SetUp() override { setZone("CET-1CEST,M3.5.0,M10.5.0/3"); }
    void TearDown() override { setZone("UTC"); }

    static void setZone(const char* zone)
    {
        setenv("TZ", zone, 1);
        // The C library may go on using the old zone until tzset reads the variable again.
        tzset();
    }
};

VXDate fromAsn1(int type, std::string_view text)
{
    // Exactly as long as the text, so that a sanitizer sees any read beyond it.
    std::vector<unsigned char> bytes(text.begin(), text.end());
    // The structure only borrows the bytes, which have no terminator, so the length alone marks
    // their end.
    const ASN1_STRING time{.length = static_cast<int>(bytes.size()), .type = type, .data = bytes.data()};
    return VXDate::convertASN1ToVXDate(&time);
}

} // namespace

TEST(Date, FileTimesStartAtTheEpoch)
{
    constexpr VXUINT64 kEpoch = 116'444'736'000'000'000;
    constexpr VXUINT64 kTicksPerDay = 864'000'000'000;
    // Ticks are 100 ns, and seconds round down on both sides of the epoch: one tick before it
    // gives -1, and 19'999'999 ticks after it give 1. The 3653 days are ten years with three leap
    // days.
    const std::pair<VXUINT64, VXINT64> ticksAndSeconds[] = {
        {0, 0}, // The null file time, which stands for none.
        {kEpoch - 1, -1},
        {kEpoch - 3653 * kTicksPerDay, -3653 * 86'400}, // 1960-01-01
        {1, -11'644'473'600},
        {kEpoch, 0},
        {kEpoch + 19'999'999, 1},
    };
    for (const auto& [ticks, seconds] : ticksAndSeconds)
        EXPECT_EQ(VXDate(_FILETIME::fromTicks(ticks)).getStdTime64(), seconds) << ticks;
    EXPECT_EQ(VXDate(5'000'000'000).getFileTime().ticks(), kEpoch + 50'000'000'000'000'000);
}

TEST(Date, TimesBefore1970CompareAsLatest)
{
    const VXDate early(1969, 12, 31, 23, 0, 0);
    EXPECT_EQ(early.getStdTime64(), -3600);
    // Comparison ranks a negative time above every later date, while the subtraction below keeps
    // the sign: 10 + 3600 = 3610.
    EXPECT_GT(early, VXDate::currentTime());
    EXPECT_EQ((VXDate(10) - early).getTotalSeconds(), 3610);
}

TEST(Date, SpansTruncateTowardZeroAndDoNotOverflow)
{
    const VXDateSpan back(-90);
    EXPECT_EQ(std::tuple(back.getDays(), back.getHours(), back.getMinutes(), back.getSeconds()),
              std::tuple(0, 0, -1, -30));
    EXPECT_EQ(VXDateSpan(1, 2, 3, 4).getTotalSeconds(), 93'784);
    // 30'000 * 86'400 is more than a signed 32-bit number can hold.
    EXPECT_EQ(VXDateSpan(30'000, 0, 0, 0).getTotalSeconds(), 2'592'000'000);
}

TEST_F(DateInBerlin, ShiftsFollowDaylightSaving)
{
    // The second date of each pair is the local clock reading, written as if it were UTC. The
    // clock jumps from 01:59:59 to 03:00 in March. The hour that occurs twice in October is left
    // out, because it cannot be shifted back unambiguously.
    const std::pair<VXDate, VXDate> utcAndLocal[] = {
        {{2024, 1, 14, 23, 0, 0}, {2024, 1, 15, 0, 0, 0}},    {{2024, 7, 14, 22, 0, 0}, {2024, 7, 15, 0, 0, 0}},
        {{2024, 3, 31, 0, 59, 59}, {2024, 3, 31, 1, 59, 59}}, {{2024, 3, 31, 1, 0, 0}, {2024, 3, 31, 3, 0, 0}},
        {{2024, 10, 27, 2, 0, 0}, {2024, 10, 27, 3, 0, 0}},   {{2040, 7, 1, 10, 0, 0}, {2040, 7, 1, 12, 0, 0}},
    };
    for (const auto& [utc, local] : utcAndLocal) {
        VXDate date = utc;
        date.shiftToLocal();
        EXPECT_EQ(date.getStdTime64(), local.getStdTime64());
        date.shiftToGMT();
        EXPECT_EQ(date.getStdTime64(), utc.getStdTime64());
    }
}

TEST_F(DateInBerlin, DosWordsAreLocalTime)
{
    // 0x0021 is year 0, month 1, day 1: midnight on 1 January 1980 in Berlin, an hour earlier in
    // UTC.
    EXPECT_EQ(VXDate(0x0021, 0).getStdTime64(), 315'532'800 - 3600);
    EXPECT_EQ(VXDate(0, 0), VXDate(1979, 11, 29, 23, 0, 0)); // month 0 and day 0 carry over

    const VXDate summer(2040, 7, 1, 10, 30, 59);
    // Summer time makes it 12:30:59. The date word is 60 << 9 | 7 << 5 | 1 = 0x78E1 and the time
    // word 12 << 11 | 30 << 5 | 29 = 0x63DD. Seconds are stored in twos, so 59 comes back as 58.
    EXPECT_EQ(summer.getDosDateTime(), 0x78E163DDU);
    EXPECT_EQ(VXDate(summer.getDosDate(), summer.getDosTime()), summer - VXDateSpan(1));
    // The year field cannot go below 1980; 1979 is stored as 99, which reads as 2079.
    EXPECT_EQ(VXDate(1979, 6, 1, 0, 0, 0).getDosDate() >> 9, 99);
}

// A conversion may be remembered, but never across a change of zone.
TEST_F(DateInBerlin, TheSameDosWordFollowsAChangeOfZone)
{
    constexpr VXINT64 kJanuary1980 = 315'532'800;
    EXPECT_EQ(VXDate(0x0021, 0).getStdTime64(), kJanuary1980 - 3600);
    setenv("TZ", "UTC", 1);
    tzset();
    EXPECT_EQ(VXDate(0x0021, 0).getStdTime64(), kJanuary1980);
    setenv("TZ", "EST+5EDT,M3.2.0,M11.1.0", 1);
    tzset();
    EXPECT_EQ(VXDate(0x0021, 0).getStdTime64(), kJanuary1980 + 5 * 3600);
}

TEST(Date, ReadsAsn1Times)
{
    EXPECT_EQ(fromAsn1(V_ASN1_UTCTIME, "491231235959Z").getStdTime64(), 2'524'607'999);
    // Two-digit years from 50 on belong to the 1900s, and a time before 1970 yields an empty date.
    // The last malformed text below is empty for that reason too: its offset moves it to an hour
    // before 1970.
    EXPECT_TRUE(fromAsn1(V_ASN1_UTCTIME, "500101000000Z").isEmpty());

    // Fractions are dropped and the offset is subtracted: 23:45 at -0130 is 01:15 on the next day.
    const std::pair<const char*, VXDate> generalized[] = {
        {"20240229120000.123Z", {2024, 2, 29, 12, 0, 0}},
        {"20240101120000+0200", {2024, 1, 1, 10, 0, 0}},
        {"20241231234500.5-0130", {2025, 1, 1, 1, 15, 0}},
        {"99991231235959", {9999, 12, 31, 23, 59, 59}},
    };
    for (const auto& [text, date] : generalized)
        EXPECT_EQ(fromAsn1(V_ASN1_GENERALIZEDTIME, text), date) << text;

    for (const char* malformed : {"", "2024", "2024010112000", "20241301120000Z", "20240100120000Z", "2024010112x000Z",
                                  "20240101120000+02", "19700101000000+0100"})
        EXPECT_TRUE(fromAsn1(V_ASN1_GENERALIZEDTIME, malformed).isEmpty()) << malformed;
}
