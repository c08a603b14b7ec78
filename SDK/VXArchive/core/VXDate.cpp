#include <Arcavel/VXDate.h>

#include <optional>

#include <openssl/asn1.h>

#include <algorithm>
#include <cassert>
#include <chrono>
#include <string>
#include <string_view>

namespace {

constexpr int kTmBaseYear = 1900;
constexpr int kEpochYear = 1970;
constexpr int kDosBaseYear = 1980;
constexpr int kCentury = 100;
constexpr VXUINT64 kTicksPerSecond = 10'000'000;
constexpr VXUINT64 kTicksAtEpoch = 116'444'736'000'000'000;
constexpr std::time_t kConversionFailed = -1;

/// A field of the combined MS-DOS date (high half) and time (low half).
struct DosField {
    int shift;
    int bits;

    constexpr int from(VXUINT32 word) const { return static_cast<int>(word >> shift & ((1U << bits) - 1)); }
    constexpr VXUINT32 place(int value) const { return static_cast<VXUINT32>(value) << shift; }
};
constexpr DosField kDosYear{25, 7};
constexpr DosField kDosMonth{21, 4};
constexpr DosField kDosDay{16, 5};
constexpr DosField kDosHour{11, 5};
constexpr DosField kDosMinute{5, 6};
constexpr DosField kDosTwoSeconds{0, 5};

bool toLocalFields(std::time_t time, std::tm& fields)
{
    [[maybe_unused]] static const bool zoneLoaded = (tzset(), true);
    return localtime_r(&time, &fields) != nullptr;
}

std::time_t fromUtcFields(int year, int month, int day, int hour, int minute, int second)
{
    std::tm fields{};
    fields.tm_year = year - kTmBaseYear;
    fields.tm_mon = month - 1;
    fields.tm_mday = day;
    fields.tm_hour = hour;
    fields.tm_min = minute;
    fields.tm_sec = second;
    return timegm(&fields);
}

/// What `tzset` has made of the time zone, as far as it shows.
struct ZoneSetting {
    long offset = 0;
    int daylight = 0;
    std::string standardName;
    std::string summerName;

    /// Whether the zone in force is still this one.
    bool isCurrent() const
    {
        const auto named = [](const std::string& name, const char* current) {
            return name == (current ? current : "");
        };
        return offset == timezone && daylight == ::daylight && named(standardName, tzname[0]) &&
               named(summerName, tzname[1]);
    }

    static ZoneSetting current()
    {
        [[maybe_unused]] static const bool zoneLoaded = (tzset(), true);
        return {timezone, ::daylight, tzname[0] ? tzname[0] : "", tzname[1] ? tzname[1] : ""};
    }
};

/// The time at which the local clock shows what the UTC clock shows at `reading`; 0 when there is none.
std::time_t fromLocalReading(std::time_t reading)
{
    std::tm fields{};
    if (!gmtime_r(&reading, &fields))
        return 0;

    // `mktime` examines the zone file on every call, which is a system call for each entry of an archive. It is only
    // needed near a change of the zone's offset.
    constexpr std::time_t kDay = VXDateSpan(1, 0, 0, 0).getTotalSeconds();
    std::tm before{};
    std::tm after{};
    if (toLocalFields(reading - kDay, before) && toLocalFields(reading + kDay, after) &&
        before.tm_gmtoff == after.tm_gmtoff)
        return reading - before.tm_gmtoff;

    fields.tm_isdst = -1;
    const std::time_t time = std::mktime(&fields);
    return time == kConversionFailed ? 0 : time;
}

/// Takes the fields of an ASN.1 time off its text. One bad field spoils the whole reading.
class Asn1TimeReader {
public:
    explicit Asn1TimeReader(std::string_view text) : m_text(text) {}

    bool isValid() const { return m_valid; }

    int twoDigits(int lowest = 0, int highest = 99)
    {
        if (m_text.size() < 2 || !isDigit(m_text[0]) || !isDigit(m_text[1])) {
            m_valid = false;
            return lowest;
        }
        const int value = (m_text[0] - '0') * 10 + (m_text[1] - '0');
        m_text.remove_prefix(2);
        m_valid = m_valid && value >= lowest && value <= highest;
        return value;
    }

    int year(bool withCentury)
    {
        constexpr int kFirstShortYear = 1950;
        const int first = twoDigits();
        if (withCentury)
            return first * kCentury + twoDigits();
        return kTmBaseYear + first + (kTmBaseYear + first < kFirstShortYear ? kCentury : 0);
    }

    /// How far the time is ahead of UTC. Fractions of a second before it are dropped.
    VXDateSpan differential()
    {
        if (m_text.starts_with('.'))
            m_text.remove_prefix(std::min(m_text.find_first_of("Z+-"), m_text.size()));
        if (!m_text.starts_with('+') && !m_text.starts_with('-'))
            return {};
        const int sign = m_text.front() == '+' ? 1 : -1;
        m_text.remove_prefix(1);
        const int hours = twoDigits(0, 23);
        const int minutes = twoDigits(0, 59);
        return {0, sign * hours, sign * minutes, 0};
    }

private:
    static bool isDigit(char c) { return c >= '0' && c <= '9'; }

    std::string_view m_text;
    bool m_valid = true;
};

} // namespace

VXDate::VXDate(int year, int month, int day, int hour, int minute, int second)
    : m_seconds(static_cast<VXUINT64>(fromUtcFields(year, month, day, hour, minute, second)))
{
    assert(day >= 1 && day <= 31);
    assert(month >= 1 && month <= 12);
    assert(year >= 1900);
}

VXDate::VXDate(VXUINT16 dosDate, VXUINT16 dosTime)
{
    // The entries of an archive mostly share a few times, and each conversion consults the time zone three times. The
    // last one is kept for as long as the zone that `tzset` has set up is the same.
    struct Conversion {
        VXUINT32 word;
        ZoneSetting zone;
        VXUINT64 seconds;
    };
    thread_local std::optional<Conversion> t_last;

    const VXUINT32 word = VXUINT32{dosDate} << 16 | dosTime;
    if (t_last && t_last->word == word && t_last->zone.isCurrent()) {
        m_seconds = t_last->seconds;
        return;
    }
    const std::time_t reading =
        fromUtcFields(kDosBaseYear + kDosYear.from(word), kDosMonth.from(word), kDosDay.from(word), kDosHour.from(word),
                      kDosMinute.from(word), 2 * kDosTwoSeconds.from(word));
    m_seconds = static_cast<VXUINT64>(fromLocalReading(reading));
    t_last = Conversion{word, ZoneSetting::current(), m_seconds};
}

VXDate::VXDate(const _FILETIME& fileTime)
    : m_seconds(fileTime.ticks() == 0 ? 0 : static_cast<VXUINT64>(fileTimeToStdTime64(fileTime)))
{}

VXDate VXDate::currentTime()
{
    return VXDate(static_cast<VXUINT64>(std::time(nullptr)));
}

VXUINT32 VXDate::currentTickCount()
{
    using namespace std::chrono;
    return static_cast<VXUINT32>(duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count());
}

VXDate VXDate::convertASN1ToVXDate(const asn1_string_st* time)
{
    if (!time || !time->data || time->length < 0)
        return {};

    Asn1TimeReader reader({reinterpret_cast<const char*>(time->data), static_cast<std::size_t>(time->length)});
    const int year = reader.year(time->type != V_ASN1_UTCTIME);
    const int month = reader.twoDigits(1, 12);
    const int day = reader.twoDigits(1, 31);
    const int hour = reader.twoDigits(0, 23);
    const int minute = reader.twoDigits(0, 59);
    const int second = reader.twoDigits(0, 60); // 60 is a leap second
    const VXDateSpan differential = reader.differential();
    if (!reader.isValid() || year < kEpochYear)
        return {};

    const VXDate date = VXDate(year, month, day, hour, minute, second) - differential;
    return date.getStdTime64() < 0 ? VXDate() : date;
}

VXINT32 VXDate::fileTimeToStdTime(const _FILETIME& fileTime)
{
    return static_cast<VXINT32>(fileTimeToStdTime64(fileTime));
}

VXINT64 VXDate::fileTimeToStdTime64(const _FILETIME& fileTime)
{
    const VXUINT64 ticks = fileTime.ticks();
    if (ticks >= kTicksAtEpoch)
        return static_cast<VXINT64>((ticks - kTicksAtEpoch) / kTicksPerSecond);
    // Rounded down, so that a time a moment before 1970 falls in the second before it.
    return -static_cast<VXINT64>((kTicksAtEpoch - ticks + kTicksPerSecond - 1) / kTicksPerSecond);
}

_FILETIME VXDate::stdTimeToFileTime(VXINT64 seconds)
{
    return _FILETIME::fromTicks(static_cast<VXUINT64>(seconds) * kTicksPerSecond + kTicksAtEpoch);
}

VXUINT32 VXDate::getDosDateTime() const
{
    std::tm fields{};
    if (!getLocalTm(&fields))
        return 0;

    VXINT64 year = VXINT64{fields.tm_year} + kTmBaseYear - kDosBaseYear;
    if (year < 0)
        year += kCentury;
    return kDosYear.place(static_cast<int>(year)) | kDosMonth.place(fields.tm_mon + 1) | kDosDay.place(fields.tm_mday) |
           kDosHour.place(fields.tm_hour) | kDosMinute.place(fields.tm_min) | kDosTwoSeconds.place(fields.tm_sec / 2);
}

bool VXDate::getGmtTm(std::tm* fields) const
{
    const std::time_t time = getStdTime64();
    return fields && gmtime_r(&time, fields);
}

bool VXDate::getLocalTm(std::tm* fields) const
{
    return fields && toLocalFields(getStdTime64(), *fields);
}

void VXDate::shiftToLocal()
{
    if (std::tm fields{}; getLocalTm(&fields))
        m_seconds = static_cast<VXUINT64>(timegm(&fields));
}

void VXDate::shiftToGMT()
{
    m_seconds = static_cast<VXUINT64>(fromLocalReading(getStdTime64()));
}
