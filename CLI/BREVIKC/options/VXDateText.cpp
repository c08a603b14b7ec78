#include "BREVIKC/options/VXDateText.h"

#include "text/TextFormat.h"

#include <utility>

namespace {

constexpr int kFirstYear = 1900;
constexpr int kYearsPerCentury = 100;
constexpr int kNoon = 12;

using Token = std::pair<VXCSTR, VXString>;

VXString plain(int number)
{
    return vxTextFormatted(nullptr, L"%1!u!", number);
}

VXString padded(int number)
{
    return vxTextFormatted(nullptr, L"%1!02u!", number);
}

auto pathTokens(std::wstring_view path)
{
    const std::size_t nameStart = path.rfind(L'/') + 1;
    const std::wstring_view name = path.substr(nameStart);
    const std::size_t dot = name.rfind(L'.');
    return std::to_array<Token>({
        {L"{archivepath}", VXString(path.substr(0, nameStart))},
        {L"{archivename}", VXString(name.substr(0, dot))},
        {L"{archiveext}", dot == name.npos ? VXString() : VXString(name.substr(dot + 1))},
    });
}

auto dateTokens(const std::tm& time)
{
    const int year = kFirstYear + time.tm_year;
    const int month = time.tm_mon + 1;
    const int clockHour = time.tm_hour % kNoon == 0 ? kNoon : time.tm_hour % kNoon;
    return std::to_array<Token>({
        {L"{mm}", padded(month)},
        {L"{m}", plain(month)},
        {L"{dd}", padded(time.tm_mday)},
        {L"{d}", plain(time.tm_mday)},
        {L"{yyyy}", padded(year / kYearsPerCentury) + padded(year % kYearsPerCentury)},
        {L"{yy}", padded(year % kYearsPerCentury)},
        {L"{HH}", padded(time.tm_hour)},
        {L"{H}", plain(time.tm_hour)},
        {L"{hh}", padded(clockHour)},
        {L"{h}", plain(clockHour)},
        {L"{MM}", padded(time.tm_min)},
        {L"{M}", plain(time.tm_min)},
        {L"{SS}", padded(time.tm_sec)},
        {L"{S}", plain(time.tm_sec)},
        {L"{ampm}", time.tm_hour < kNoon ? L"am" : L"pm"},
    });
}

} // namespace

void VXDateText::init(const VXDate& date)
{
    std::tm fields{};
    if (date.getLocalTm(&fields))
        m_time = fields;
}

VXString& VXDateText::makeName(VXString& name, VXCSTR id, VXCSTR archivePath) const
{
    name.findAndReplace(L"{id}", id ? id : L"");
    for (const auto& [token, text] : pathTokens(vxView(archivePath)))
        name.findAndReplace(token, text.c_str());
    for (const auto& [token, text] : dateTokens(m_time.value_or(std::tm{})))
        name.findAndReplace(token, m_time ? text.c_str() : L"");
    return name;
}
