#pragma once

#include "core/TerminalMode.h"

#include <Arcavel/VXString.h>

#include <optional>
#include <string>

#include <termios.h>

inline constexpr char kEscapeKey = 0x1B;

enum class OverwriteAnswer {
    yes,
    no,
    all,
    never,
    rename,
    abort,
    increment,
    autoIncrement,
};

enum class TextModeAnswer {
    ascii,
    binary,
    detect,
    detectAll,
};

/// Standard input as a source of keys, edited lines and answers. While a question is asked, a terminal neither echoes
/// nor collects lines; the terminal is touched only then, and only by a run in its foreground. In the background of
/// a terminal every question meets the end of the input, as where there is no terminal.
///
/// Every reading operation ends the run when the display mask forbids input, or a termination signal arrives. None
/// waits at the end of the input: there every key is a line feed. Texts are in the local code page. For one thread at
/// a time.
class Input {
public:
    Input();
    ~Input();
    Input(const Input&) = delete;
    Input& operator=(const Input&) = delete;

    /// Whether standard input is a terminal that someone can answer at: one of which this run is in the foreground,
    /// or one that has no foreground for this run (not its controlling terminal).
    bool isAnswerable() const;

    /// With `flushFirst`, what was typed ahead is dropped.
    char getKey(bool flushFirst);
    /// Waits for one of `accepted`, whose letters are capitals and match either case, and returns it.
    /// Esc is always accepted. The end of the input counts as Esc, unless the line feed is accepted.
    char getChoice(std::string_view accepted);

    /// A line of at most `maxLength` bytes; empty for Esc. `prompt` may be null.
    std::string getLine(VXCSTR prompt, VXUINT32 maxLength);
    /// Shows stars only. With `confirm`, asks until a second entry, never an empty one, agrees with the first. Empty
    /// when the first entry is an empty line; the end of the input before anything was entered ends the run. There is
    /// no terminator.
    VXSimpleSecureBuffer getPassword(bool confirm);

    /// Both return false for Esc.
    bool promptInsertDisk(VXUINT32 number);
    bool promptInsertLastDisk();
    /// Asks for the next piece of a split archive, else for the last, else for `piece`. Empty when there is no answer.
    VXString promptSegmentLocation(VXUINT32 piece, bool next, bool last);
    /// Answers yes, no, all or abort.
    OverwriteAnswer promptDiskFromPreviousBackup();
    /// Esc also sets `g_abort`.
    bool promptFormatDisk();

    /// Both report that the name exists, and leave the line open after the answer.
    OverwriteAnswer promptOverwriteFile(VXCSTR name);
    /// Answers yes, no, all, never or abort.
    OverwriteAnswer promptOverwriteDirectory(VXCSTR name);

    /// Esc ends the run. With `force` the question is put whatever the display mask says.
    bool promptYesNo(VXCSTR question, bool force = false);
    /// Esc sets `g_abort`.
    TextModeAnswer promptAsciiBinary(VXCSTR name);
    /// Shows the old comment unless that is null, and reads a new one as `getLine` does.
    std::string promptComment(VXCSTR oldComment, VXUINT32 maxLength);

private:
    /// For its lifetime, an answerable terminal is in raw mode; the outermost one of a question gives the terminal its
    /// mode back. Ends the run where the display mask forbids input.
    class Question {
    public:
        explicit Question(Input& input);
        ~Question();
        Question(const Question&) = delete;
        Question& operator=(const Question&) = delete;

    private:
        Input& m_input;
        const bool m_isOutermost;
    };

    void enterRawMode();
    void leaveRawMode();
    void flushTypeAhead() const;
    std::optional<char> readByte() const;
    char ask(VXCSTR prompt, std::string_view accepted);
    VXSimpleSecureBuffer editLine(VXCSTR prompt, VXUINT32 maxLength, bool hidden);
    bool promptDisk(VXCSTR prompt);
    OverwriteAnswer promptOverwrite(VXUINT32 warning, VXCSTR name, VXCSTR prompt, std::string_view accepted);

    const bool m_isTerminal;
    std::optional<termios> m_savedMode; ///< Set while the terminal is in raw mode.
    std::optional<TerminalMode> m_rawMode;
    bool m_isAsking = false;
    bool m_atEnd = false;
};

/// The one Input of the run, which the first call creates.
Input& getInput();
/// Destroys it, which gives the terminal its settings back.
void releaseInput();
