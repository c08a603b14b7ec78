#pragma once

#include <termios.h>

/// Puts the terminal on standard input into a mode of the program's own for its lifetime, and keeps the terminal
/// usable around that: when the process is stopped (Ctrl-Z, once vxStopWithTerminal is installed) the terminal gets
/// its own mode back, and the program's mode once more when the process goes on in the foreground; going on in the
/// background, the process leaves the terminal alone. One lives at a time, on the main thread.
class TerminalMode {
public:
    /// Sets `mode`, a changed copy of `saved`, which is what the terminal has now.
    TerminalMode(const termios& saved, const termios& mode);
    /// Gives the terminal `saved` back, unless the process is now in the background of it, where the terminal has
    /// that already.
    ~TerminalMode();

    TerminalMode(const TerminalMode&) = delete;
    TerminalMode& operator=(const TerminalMode&) = delete;
};

/// Whether the process may read the terminal on standard input, and change its mode, without being stopped: it is in
/// the terminal's foreground, or the terminal is not its own and has no foreground. False where there is no terminal.
bool vxIsTerminalForeground();

/// Makes SIGTSTP stop the process as it does by default, with the terminal in its own mode while the process is
/// stopped (see TerminalMode). Signal-safe; installed once, at start.
void vxStopWithTerminal();
