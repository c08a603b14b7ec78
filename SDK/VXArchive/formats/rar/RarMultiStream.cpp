/*
 * Works out the file name of each further RAR volume from the first one's name, either by the old
 * extension letters or by counting up the last number before the extension.
 */
#include "formats/rar/RarMultiStream.h"

#include <cwchar>

RarMultiStream::RarMultiStream(VXArchiveContext* context, VXCSTR fileName) : VolumeStream(context, fileName)
{
    m_flags |= FLAG_NO_CROSSING;
}

VXString RarMultiStream::volumeName(VXUINT32 segment) const
{
    constexpr VXCSTR kDigits = L"0123456789";
    if (segment == 0)
        return m_firstName;

    const std::wstring_view name = m_firstName.view();
    const std::wstring_view base = name.substr(0, name.rfind(L'.'));
    const std::wstring_view extension = name.substr(base.size());
    const bool inCapitals = extension == L".RAR";
    const std::size_t lastDigit = base.find_last_of(kDigits);
    // Old names count in the extension: segment 1 gives .r00, segment 100 .r99 and segment 101
    // .s00. A base without digits leaves no other choice.
    if (m_oldNames || lastDigit == base.npos) {
        constexpr VXUINT32 kVolumesPerLetter = 100;
        VXString volume = VXString(base) + L".";
        volume += static_cast<VXCHAR>((inCapitals ? L'R' : L'r') + (segment - 1) / kVolumesPerLetter);
        return volume + padded((segment - 1) % kVolumesPerLetter, 2);
    }

    const std::size_t start = base.find_last_not_of(kDigits, lastDigit) + 1;
    // Only the last run of digits counts, and its width is kept: after x.part09.rar, segment 1 is
    // x.part10.rar.
    const VXUINT64 firstNumber = std::wcstoull(name.data() + start, nullptr, 10);
    VXString volume = VXString(base.substr(0, start)) + padded(firstNumber + segment, lastDigit + 1 - start);
    volume += base.substr(lastDigit + 1);
    // The first volume may be a self-extracting program.
    return volume + (inCapitals ? L".RAR" : L".rar");
}
