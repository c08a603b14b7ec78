/*
 * Words the warnings about misplaced records, short comments and wrong entry counts from plain
 * numbers, with no state kept between calls.
 */
#include "zip/read/ZipLayoutRemarks.h"

#include "zip/records/ZipFormat.h"

std::wstring vxZipShiftRemark(VXINT64 shift, VXUINT64 movedEntries, VXUINT64 entries)
{
    if (shift == 0)
        return {};
    // Subtracting in unsigned arithmetic gives the distance even of the lowest 64-bit value, whose
    // negation would overflow; -5 becomes 5.
    const VXUINT64 distance = shift < 0 ? 0 - static_cast<VXUINT64>(shift) : static_cast<VXUINT64>(shift);
    const std::wstring bytes = std::to_wstring(distance) + L" bytes";
    if (shift > 0 && movedEntries == entries)
        return bytes + L" before the archive, which its offsets do not count";
    if (shift > 0 && movedEntries == 0)
        return bytes + L" before its central directory, which its offsets do not count";
    return L"its central directory lies " + bytes + (shift > 0 ? L" after" : L" before") +
           L" the place that its end record gives";
}

std::wstring vxZipCommentRemark(VXUINT32 missing)
{
    return missing != 0 ? L"its comment lacks " + std::to_wstring(missing) + L" bytes" : std::wstring();
}

std::wstring vxZipCountRemark(VXUINT64 count, VXUINT64 expected)
{
    // A directory of 70000 entries agrees with a recorded 4464, which is 70000 modulo 65536, and
    // with a recorded 65535.
    const bool agrees =
        count == expected || (count & ZIP_OVERFLOW16) == expected || (expected == ZIP_OVERFLOW16 && count > expected);
    if (agrees)
        return {};
    return L"its end record counts " + std::to_wstring(expected) + L" entries, its directory holds " +
           std::to_wstring(count);
}
