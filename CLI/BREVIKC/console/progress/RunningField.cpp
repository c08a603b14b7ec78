/*
 * Keeps a percentage or size up to date in place: begin reserves blank columns, update backspaces
 * over them and rewrites on a change, and end rubs them out.
 */
#include "BREVIKC/console/progress/RunningField.h"

#include "BREVIKC/console/Print.h"
#include "BREVIKC/console/progress/FileLines.h"
#include "BREVIKC/options/ZipOptions.h"

#include <algorithm>

namespace {

constexpr VXUINT32 kPercentWidth = 3;
constexpr VXUINT32 kSizeWidth = 8;
constexpr VXUINT64 kWhole = 100;
// Two digits and the sign fill the three columns; 100 would need a fourth.
constexpr VXUINT64 kHighestPercent = 99;

} // namespace

void RunningField::begin(Mode mode)
{
    m_mode = mode;
    // The field stays blank until 1%, as 0 counts as already shown.
    m_lastPercent = 0;
    m_lastSize.empty();
    if (isDisplayed(DISPLAY_PROGRESS))
        printSpace(width());
}

void RunningField::update(VXUINT64 done, VXUINT64 total)
{
    if (!isDisplayed(DISPLAY_PROGRESS))
        return;

    if (m_mode == Mode::size) {
        const VXString size = g_pOptions->formatSize(done);
        if (std::exchange(m_lastSize, size) == size)
            return;
        printBackSpace(kSizeWidth);
        print(size);
        return;
    }

    // A total of 0 takes the kWhole branch, which avoids a division by zero and shows 99%.
    const VXUINT64 percent = std::min(done < total ? shareOf(done, total, kWhole) : kWhole, kHighestPercent);
    if (std::exchange(m_lastPercent, percent) == percent)
        return;
    printBackSpace(kPercentWidth);
    printFormat(L"%1!2lu!%%", percent);
}

void RunningField::end() const
{
    if (isDisplayed(DISPLAY_PROGRESS))
        printRubOut(width());
}

void RunningField::complete()
{
    // Assumes a percent field is open, and ends one column wider than it.
    printBackSpace(kPercentWidth);
    print(L"100%");
}

VXUINT32 RunningField::width() const
{
    return m_mode == Mode::size ? kSizeWidth : kPercentWidth;
}
