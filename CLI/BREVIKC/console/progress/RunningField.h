#pragma once

#include <Arcavel/VXString.h>

/// The counter at the end of a line, which is redrawn in place while data flows: a percentage that stops at 99, or the
/// size so far. Shown only with DISPLAY_PROGRESS.
class RunningField {
public:
    enum class Mode {
        percent,
        size,
    };

    /// Prints the blanks that the field takes.
    void begin(Mode mode);
    /// A total of 0 is unknown.
    void update(VXUINT64 done, VXUINT64 total);
    /// Erases the field.
    void end() const;
    /// Leaves "100%" in a percentage.
    static void complete();

private:
    VXUINT32 width() const;

    Mode m_mode = Mode::percent;
    VXUINT64 m_lastPercent = 0;
    VXString m_lastSize;
};
