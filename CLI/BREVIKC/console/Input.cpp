// Keys and lines. The fixed questions are in InputPrompts.cpp.

#include "BREVIKC/console/Input.h"

#include "BREVIKC/RunState.h"
#include "BREVIKC/console/LineEditor.h"
#include "BREVIKC/console/LocalText.h"
#include "BREVIKC/console/Print.h"
#include "BREVIKC/console/Report.h"
#include "BREVIKC/options/ZipOptions.h"

#include <cerrno>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

namespace {

constexpr char kDeleteKey = 0x7F;
constexpr int kPollMilliseconds = 1000;

std::unique_ptr<Input> g_pInput;

char toCapital(char key)
{
    return key >= 'a' && key <= 'z' ? static_cast<char>(key - 'a' + 'A') : key;
}

} // namespace

Input& getInput()
{
    if (!g_pInput)
        g_pInput = std::make_unique<Input>();
    return *g_pInput;
}

void releaseInput()
{
    g_pInput.reset();
}

Input::Input() : m_isTerminal(isatty(STDIN_FILENO)) {}

Input::~Input()
{
    leaveRawMode();
}

bool Input::isAnswerable() const
{
    // A run in the background of its terminal, as a job started with & or under timeout(1) is, or one continued there
    // after Ctrl-Z, is stopped by the terminal as soon as it changes the terminal's mode or reads from it.
    return m_isTerminal && vxIsTerminalForeground();
}

void Input::enterRawMode()
{
    termios mode{};
    if (m_savedMode || !isAnswerable() || tcgetattr(STDIN_FILENO, &mode) != 0)
        return;
    m_savedMode = mode;
    mode.c_lflag &= ~(ICANON | ECHO);
    mode.c_cc[VMIN] = 1;
    mode.c_cc[VTIME] = 0;
    m_rawMode.emplace(*m_savedMode, mode);
}

void Input::leaveRawMode()
{
    // Moved to the background meanwhile, the run leaves the terminal to the shell, which keeps its own mode.
    m_rawMode.reset();
    m_savedMode.reset();
}

Input::Question::Question(Input& input) : m_input(input), m_isOutermost(!input.m_isAsking)
{
    // Before anything is changed: the report may end the run by an exception, which no destructor would follow.
    if (!isDisplayed(DISPLAY_INPUT))
        reportError(ERR_INPUT_NOT_ALLOWED);
    m_input.m_isAsking = true;
    m_input.enterRawMode();
}

Input::Question::~Question()
{
    if (!m_isOutermost)
        return;
    m_input.leaveRawMode();
    m_input.m_isAsking = false;
}

void Input::flushTypeAhead() const
{
    if (isAnswerable())
        tcflush(STDIN_FILENO, TCIFLUSH);
}

namespace {

/// While it lives, a read of a terminal in raw mode takes what is there and never waits: all waiting is left to poll,
/// which a signal always ends. An interrupt flushes what was typed ahead; falling after poll has seen a key and before
/// the read takes it, it would otherwise leave the read waiting for a key that never comes.
class ReadWithoutWaiting {
public:
    explicit ReadWithoutWaiting(bool isRaw) { m_isOn = isRaw && setMinimum(0); }
    ~ReadWithoutWaiting()
    {
        if (m_isOn)
            setMinimum(1);
    }
    ReadWithoutWaiting(const ReadWithoutWaiting&) = delete;
    ReadWithoutWaiting& operator=(const ReadWithoutWaiting&) = delete;

    /// Whether a read that takes nothing is no end of the input.
    bool isOn() const { return m_isOn; }

private:
    static bool setMinimum(cc_t count)
    {
        termios mode{};
        // In the background the terminal has its own mode back, and a change would stop the run.
        if (!vxIsTerminalForeground() || tcgetattr(STDIN_FILENO, &mode) != 0)
            return false;
        mode.c_cc[VMIN] = count;
        return tcsetattr(STDIN_FILENO, TCSANOW, &mode) == 0;
    }

    bool m_isOn = false;
};

} // namespace

std::optional<char> Input::readByte() const
{
    // Whoever hands over a pipe that does not block expects no endless wait.
    const bool timesOut = !m_isTerminal && (fcntl(STDIN_FILENO, F_GETFL) & O_NONBLOCK);
    const ReadWithoutWaiting noWait(m_savedMode.has_value());
    for (VXUINT32 silentSeconds = 0; !timesOut || silentSeconds < g_pOptions->timeOutLoops;) {
        if (g_abort)
            reportError(ERR_USER_ABORT);
        // Continued in the background after Ctrl-Z, the run would be stopped again by the read.
        if (m_isTerminal && !isAnswerable())
            break;

        // Unlike a read, a poll comes back even when another thread has taken the signal.
        pollfd input{STDIN_FILENO, POLLIN, 0};
        const int ready = poll(&input, 1, kPollMilliseconds);
        silentSeconds += ready == 0;
        if (ready <= 0)
            continue;

        // One byte, unbuffered: what follows may be the data for an archive.
        char byte = 0;
        const ssize_t count = read(STDIN_FILENO, &byte, 1);
        if (count == 1)
            return byte;
        const bool hungUp = (input.revents & (POLLHUP | POLLERR)) != 0;
        if (count == 0 && noWait.isOn() && !hungUp)
            continue;
        if (count == 0 || (errno != EINTR && errno != EAGAIN))
            break;
    }
    return std::nullopt;
}

char Input::getKey(bool flushFirst)
{
    const Question asking(*this);
    if (flushFirst)
        flushTypeAhead();
    printFlush();

    // In the background nobody can answer, as where there is no terminal: waiting for the shell to bring the run to
    // the foreground would be waiting for ever where nothing does (a run under timeout(1), or started by a script).
    const std::optional<char> key = m_atEnd || (m_isTerminal && !isAnswerable()) ? std::nullopt : readByte();
    m_atEnd = !key || (m_savedMode && static_cast<cc_t>(*key) == m_savedMode->c_cc[VEOF]);
    if (m_atEnd) {
        noteStopCause(m_isTerminal && !isAnswerable() ? StopCause::inBackground : StopCause::inputEnded);
        return '\n';
    }
    return m_isTerminal && *key == kDeleteKey ? kBackSpace : *key;
}

char Input::getChoice(std::string_view accepted)
{
    return ask(nullptr, accepted);
}

char Input::ask(VXCSTR prompt, std::string_view accepted)
{
    const Question asking(*this);
    // Before the prompt, so that no answer to it is lost, however quick.
    flushTypeAhead();
    print(prompt);
    for (;;) {
        const char key = toCapital(getKey(false));
        if (key == kEscapeKey || accepted.find(key) != accepted.npos)
            return key;
        if (m_atEnd)
            return kEscapeKey;
    }
}

VXSimpleSecureBuffer Input::editLine(VXCSTR prompt, VXUINT32 maxLength, bool hidden)
{
    const Question asking(*this);
    flushTypeAhead();
    print(prompt);
    LineEditor editor(maxLength, hidden, m_savedMode ? &*m_savedMode : nullptr);
    while (editor.press(getKey(false))) {
    }
    return editor.line();
}

std::string Input::getLine(VXCSTR prompt, VXUINT32 maxLength)
{
    const VXBuffer line = editLine(prompt, maxLength, false);
    return {line.begin(), line.end()};
}

VXSimpleSecureBuffer Input::getPassword(bool confirm)
{
    const auto readEntry = [this] {
        VXSimpleSecureBuffer entry = editLine(L"Passphrase? ", VX_MAX_PASSPHRASE_LENGTH, true);
        // An empty line is an answer, which may mean "none"; the end of the input is none, and must not pass for one.
        if (entry.isEmpty() && m_atEnd)
            reportError(ERR_USER_ABORT);
        return entry;
    };
    for (;;) {
        VXSimpleSecureBuffer first = readEntry();
        if (!confirm)
            print(L"\n");
        if (!confirm || first.isEmpty())
            return first;

        print(L"\nRe-enter passphrase for verification\n");
        // An empty confirmation differs from the first entry like any other; taken as "none", it would drop the
        // encryption that the first entry asked for.
        const VXSimpleSecureBuffer second = readEntry();
        print(L"\n");
        if (first == second)
            return first;
        print(L"Passphrases don't match!  Please try again\n");
    }
}
