#pragma once

#include <Arcavel/VXTypes.h>

#include <compare>
#include <ctime>

struct asn1_string_st;

/// A Windows file time: the count of 100-nanosecond intervals since 1601-01-01 00:00:00 UTC.
struct _FILETIME {
    VXUINT32 dwLowDateTime = 0;
    VXUINT32 dwHighDateTime = 0;

    static constexpr _FILETIME fromTicks(VXUINT64 ticks)
    {
        return {static_cast<VXUINT32>(ticks), static_cast<VXUINT32>(ticks >> 32)};
    }
    constexpr VXUINT64 ticks() const { return VXUINT64{dwHighDateTime} << 32 | dwLowDateTime; }
};

/// A signed length of time in seconds. Every division truncates toward zero.
class VXDateSpan {
public:
    constexpr VXDateSpan() = default;
    constexpr explicit VXDateSpan(VXINT64 seconds) : m_seconds(seconds) {}
    constexpr VXDateSpan(int days, int hours, int minutes, int seconds) { setSpan(days, hours, minutes, seconds); }

    constexpr void setSpan(VXINT64 seconds) { m_seconds = seconds; }
    constexpr void setSpan(int days, int hours, int minutes, int seconds)
    {
        m_seconds = days * kDay + hours * kHour + minutes * kMinute + seconds;
    }

    constexpr VXINT64 getTotalSeconds() const { return m_seconds; }
    constexpr VXINT64 getTotalMinutes() const { return m_seconds / kMinute; }
    constexpr VXINT64 getTotalHours() const { return m_seconds / kHour; }
    constexpr VXINT64 getDays() const { return m_seconds / kDay; }
    constexpr short getHours() const { return static_cast<short>(m_seconds % kDay / kHour); }
    constexpr short getMinutes() const { return static_cast<short>(m_seconds % kHour / kMinute); }
    constexpr short getSeconds() const { return static_cast<short>(m_seconds % kMinute); }

    constexpr auto operator<=>(const VXDateSpan&) const = default;

private:
    static constexpr VXINT64 kMinute = 60;
    static constexpr VXINT64 kHour = 60 * kMinute;
    static constexpr VXINT64 kDay = 24 * kHour;

    VXINT64 m_seconds = 0;
};

/// A point in time, in seconds since 1970-01-01 00:00:00 UTC; 0 is the empty date.
///
/// The count is unsigned: a time before 1970 is kept in two's complement, converts to the right calendar fields, and
/// compares as later than every other date. No operation throws, and all are reentrant.
class VXDate {
public:
    constexpr VXDate() = default;
    constexpr explicit VXDate(VXUINT64 seconds) : m_seconds(seconds) {}
    /// From UTC calendar fields; follow with `shiftToGMT` when they are meant as local time.
    /// The caller has checked that the year is at least 1900, the month 1 to 12 and the day 1 to 31.
    VXDate(int year, int month, int day, int hour, int minute, int second);
    /// From the MS-DOS words, which are in local time. Fields out of range carry into their neighbours.
    VXDate(VXUINT16 dosDate, VXUINT16 dosTime);
    /// The null file time gives the empty date; one before 1970 is kept, as above, in the second that holds it.
    explicit VXDate(const _FILETIME& fileTime);

    constexpr VXDate& operator=(VXUINT64 seconds) { return *this = VXDate(seconds); }
    VXDate& operator=(const _FILETIME& fileTime) { return *this = VXDate(fileTime); }

    static VXDate currentTime();
    /// Milliseconds of the wall clock, wrapping at 32 bits: only differences mean anything.
    static VXUINT32 currentTickCount();
    /// From an ASN.1 UTC or generalized time. A malformed time, or one before 1970, gives the empty date.
    static VXDate convertASN1ToVXDate(const asn1_string_st* time);

    static VXINT32 fileTimeToStdTime(const _FILETIME& fileTime);
    static VXINT64 fileTimeToStdTime64(const _FILETIME& fileTime);
    static _FILETIME stdTimeToFileTime(VXINT64 seconds);

    constexpr bool isEmpty() const { return m_seconds == 0; }
    /// The low 32 bits only; prefer `getStdTime64`.
    constexpr VXINT32 getStdTime() const { return static_cast<VXINT32>(m_seconds); }
    constexpr VXINT64 getStdTime64() const { return static_cast<VXINT64>(m_seconds); }
    constexpr explicit operator int() const { return getStdTime(); }

    /// The MS-DOS date (high half) and time (low half) in local time. A year before 1980 is written 100 years later.
    VXUINT32 getDosDateTime() const;
    VXUINT16 getDosDate() const { return static_cast<VXUINT16>(getDosDateTime() >> 16); }
    VXUINT16 getDosTime() const { return static_cast<VXUINT16>(getDosDateTime()); }

    _FILETIME getFileTime() const { return stdTimeToFileTime(getStdTime64()); }
    explicit operator _FILETIME() const { return getFileTime(); }

    /// False for a null record, or a date beyond the C library's calendar.
    bool getGmtTm(std::tm* fields) const;
    bool getLocalTm(std::tm* fields) const;

    /// Adds the local zone's offset: afterwards the UTC reading is what the local clock showed.
    void shiftToLocal();
    /// The reverse: takes the UTC reading as local time.
    void shiftToGMT();

    constexpr VXDateSpan operator-(VXDate other) const
    {
        return VXDateSpan(static_cast<VXINT64>(m_seconds - other.m_seconds));
    }
    constexpr VXDate operator+(VXDateSpan span) const
    {
        return VXDate(m_seconds + static_cast<VXUINT64>(span.getTotalSeconds()));
    }
    constexpr VXDate operator-(VXDateSpan span) const
    {
        return VXDate(m_seconds - static_cast<VXUINT64>(span.getTotalSeconds()));
    }
    constexpr VXDate& operator+=(VXDateSpan span) { return *this = *this + span; }
    constexpr VXDate& operator-=(VXDateSpan span) { return *this = *this - span; }

    constexpr auto operator<=>(const VXDate&) const = default;

private:
    VXUINT64 m_seconds = 0;
};
