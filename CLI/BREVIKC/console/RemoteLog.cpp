/*
 * Copies console output to the system log and to SNMP traps. Each target has its own
 * LineCollector, which holds text back until a line end arrives; the start and end records send
 * their traps directly, past the collector. The trap sender is made when the first trap is due and
 * lives until closeRemoteLog. The settings must exist before text is appended, because the job id
 * and the host are read from them.
 */
#include "BREVIKC/console/RemoteLog.h"

#include "BREVIKC/console/LocalText.h"
#include "BREVIKC/console/SnmpTrapSender.h"
#include "BREVIKC/options/ZipOptions.h"
#include "fs/FileSystem.h"

#include <algorithm>
#include <ranges>

#include <syslog.h>

namespace {

/// Collects console text, and hands it on without the editing that went into it.
class LineCollector {
public:
    /// All that was collected, once `text` has brought a line end; until then nothing.
    std::string add(std::string_view text)
    {
        for (const char byte : text) {
            // A backspace takes away the whole last character, but stops at a line end: "ab",
            // backspace, "c\n" gives "ac\n".
            if (byte != kBackSpace)
                m_text += byte;
            else if (!m_text.ends_with('\n'))
                m_text.resize(lastCharacterStart(m_text));
        }
        // Looking at the new text is enough, as a line end in held text would have sent it
        // already. After "one", the piece " two\nthr" returns "one two\nthr", including the
        // unfinished part.
        if (text.find('\n') == text.npos)
            return {};
        // Text of line ends alone becomes empty here, which callers take as nothing to send.
        m_text.erase(0, m_text.find_first_not_of("\r\n"));
        return std::exchange(m_text, {});
    }

private:
    std::string m_text;
};

LineCollector g_syslogLines;
LineCollector g_trapLines;
std::optional<SnmpTrapSender> g_trapSender;

int priorityOf(Severity severity)
{
    return severity == Severity::error ? LOG_ERR : severity == Severity::warning ? LOG_WARNING : LOG_NOTICE;
}

std::string toOneLine(std::string text)
{
    constexpr char kEndOfTransmission = 0x04;
    if (text.starts_with(kEndOfTransmission))
        text.front() = '-';
    std::ranges::replace_if(
        text, [](char byte) { return byte == '\t' || byte == '\n' || byte == '\r'; }, ' ');
    // For a text of blanks alone the search gives npos, and npos + 1 is 0, so everything is erased
    // and no trap is sent.
    text.erase(text.find_last_not_of(' ') + 1);
    return text;
}

void sendTrap(SnmpTrap trap)
{
    const ZipOptions& options = *g_pOptions;
    if (!g_trapSender) {
        const std::string host = vxNarrow(options.getOptString(VX_OPT_SNMP_HOST));
        if (host.empty())
            return;
        g_trapSender.emplace(host, options.getOptInt32(VX_OPT_SNMP_PORT),
                             vxNarrow(options.getOptString(VX_OPT_SNMP_COMMUNITY)));
    }
    trap.jobId = options.jobId;
    g_trapSender->send(trap);
}

bool hasLogOption(LogOption option)
{
    return g_pOptions && (g_pOptions->getOptInt32(VX_OPT_LOG_OPTIONS) & option);
}

} // namespace

void syslogAppend(Severity severity, std::string_view text)
{
    std::string lines = g_syslogLines.add(text);
    if (lines.empty())
        return;
    if (!g_pOptions->jobId.empty())
        lines.insert(0, g_pOptions->jobId + ": ");

    openlog("BREVIK", LOG_PID | LOG_NOWAIT, LOG_USER);
    for (const auto line : std::views::split(lines, '\n')) {
        // The line end that closes the text leaves an empty last piece, which must not become an
        // entry. The fixed "%.*s" keeps percent signs in the text from being read as a format, and
        // gives the length of a piece that has no terminator.
        if (!line.empty())
            syslog(priorityOf(severity), "%.*s", static_cast<int>(line.size()), line.data());
    }
}

void snmpTrapAppend(Severity severity, VXUINT32 messageNumber, std::string_view text)
{
    const std::string line = toOneLine(g_trapLines.add(text));
    if (!line.empty())
        sendTrap({.severity = severity, .messageNumber = messageNumber, .text = line});
}

void logProcessStart(std::string_view commandLine)
{
    if (!hasLogOption(LOG_OPTION_START))
        return;
    VXString currentFolder;
    const std::string folder = vxNarrow(g_pFileSystem->getCurrentFolder(currentFolder));
    const std::string text = "Starting: ";
    syslogAppend(Severity::notice, text + folder + ": " + std::string(commandLine) + '\n');
    sendTrap({.text = text, .folder = folder, .commandLine = commandLine});
}

void logProcessEnd(int exitStatus)
{
    if (!hasLogOption(LOG_OPTION_STOP))
        return;
    const std::string text = "Stopped: " + std::to_string(exitStatus) + '\n';
    // A line that is still open gets an entry of its own.
    syslogAppend(Severity::notice, "\n");
    syslogAppend(Severity::notice, text);
    sendTrap({.text = text, .returnCode = exitStatus});
}

void closeRemoteLog()
{
    g_trapSender.reset();
    closelog();
}
