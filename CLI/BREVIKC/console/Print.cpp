#include "BREVIKC/console/Print.h"

#include "BREVIKC/console/Banner.h"
#include "BREVIKC/console/LocalText.h"
#include "BREVIKC/console/OutputFile.h"
#include "BREVIKC/console/PagedWriter.h"
#include "BREVIKC/console/RemoteLog.h"
#include "BREVIKC/console/Report.h"
#include "BREVIKC/options/ZipOptions.h"
#include "fs/FileSystem.h"

#include <Arcavel/VXException.h>
#include <Arcavel/VXLocale.h>

#include <algorithm>
#include <utility>

#include <sys/stat.h>
#include <unistd.h>

namespace {

/// One of the two logical streams.
struct Channel {
    std::shared_ptr<OutputFile> file; ///< Null when the text goes neither to the console nor to a file.
    VXUINT32 targets = 0;             ///< VX_LOG_TARGET bits.

    void copyToRemoteLog(std::string_view text, Severity severity = Severity::notice, VXUINT32 number = 0) const
    {
        if (targets & VX_LOG_TARGET_SYSLOG)
            syslogAppend(severity, text);
        if (targets & VX_LOG_TARGET_SNMP)
            snmpTrapAppend(severity, number, text);
    }
};

std::shared_ptr<OutputFile> g_standardOutput;
std::shared_ptr<OutputFile> g_standardError;
Channel g_output;
Channel g_errors;
PagedWriter g_writer;
std::string g_echoed;

/// Two files may end up in the same place, so only one at a time holds text back.
OutputFile* turnTo(const Channel& channel)
{
    const Channel& other = &channel == &g_output ? g_errors : g_output;
    if (other.file && other.file != channel.file)
        other.file->flush();
    return channel.file.get();
}

void writePaged(const Channel& channel, std::string_view text)
{
    if (OutputFile* file = turnTo(channel))
        g_writer.write(*file, text);
}

std::string toLocal(VXCSTR text, VXUINT32 length = VX_NPOS)
{
    VXBuffer buffer;
    const char* converted = vxUnicode2Code(buffer, text, length);
    return converted ? converted : "";
}

/// The room for converting what is printed, kept from line to line. Whoever prints takes it over, so that printing
/// something else meanwhile, from a prompt, finds it empty rather than in use.
VXBuffer g_conversion;

/// Prints wide text, and a line end when `endLine`, as one piece.
void printConverted(VXCSTR text, VXUINT32 length, bool endLine)
{
    VXBuffer buffer = std::exchange(g_conversion, VXBuffer());
    VXUINT32 size = 0;
    const char* converted = vxUnicode2Code(buffer, text, length, &size);
    if (!converted) {
        printBytes(endLine ? "\n" : "");
    } else {
        // The terminator makes room for the line end.
        if (endLine)
            buffer.chars()[size++] = '\n';
        printBytes({converted, size});
    }
    g_conversion = std::move(buffer);
}

/// Returns the number of characters.
std::size_t moveBack(VXUINT32 bytes)
{
    if (!isDisplayed(DISPLAY_OUTPUT))
        return 0;
    // Without a file no columns are counted, but the remote logs still have a line to edit.
    OutputFile* file = turnTo(g_output);
    const std::size_t characters = file ? g_writer.moveBack(*file, bytes) : bytes;
    g_output.copyToRemoteLog(std::string(characters, kBackSpace));
    return characters;
}

/// The full path of a log file. One in a folder that does not exist keeps the path as written, so that the error
/// that it cannot be created can name it.
VXString fullLogPath(const VXString& name)
{
    VXString path;
    try {
        g_pFileSystem->getFullPath(path, name);
    } catch (const VXException&) {
        FileSystem::getFullPathNoResolveLinks(path, name);
    }
    return path;
}

/// Sets a channel's targets and its console stream. Returns the full path of the log file that replaces that, if any.
VXString configure(Channel& channel, VX_OPTION_ID targetsId, VX_OPTION_ID fileId)
{
    channel.targets = g_pOptions->getOptInt32(targetsId);
    VXString path;
    const VXString name = g_pOptions->getOptString(fileId);
    if (channel.targets & VX_LOG_TARGET_FILE && !name.isEmpty())
        path = fullLogPath(g_pOptions->substitute(name));
    else if (channel.targets & VX_LOG_TARGET_STDOUT)
        channel.file = g_standardOutput;
    else
        channel.file = channel.targets & VX_LOG_TARGET_STDERR ? g_standardError : nullptr;
    return path;
}

/// A channel whose file cannot be created stays on the console.
bool openLog(Channel& channel, const VXString& path)
{
    if (path.isEmpty())
        return true;
    const std::shared_ptr<OutputFile> file = OutputFile::createLog(path);
    if (file)
        channel.file = file;
    return file != nullptr;
}

/// How much of `text` goes on a line with this much room.
std::size_t findBreak(std::wstring_view text, std::size_t room)
{
    const std::wstring_view fitting = text.substr(0, room);
    if (const std::size_t lineEnd = fitting.find(L'\n'); lineEnd != fitting.npos)
        return lineEnd;
    if (text.size() < room)
        return text.size();
    const std::size_t blank = fitting.rfind(L' ');
    return blank != fitting.npos && blank != 0 ? blank : room;
}

bool skipCharacter(std::wstring_view& text, VXCHAR character)
{
    const bool found = text.starts_with(character);
    text.remove_prefix(found);
    return found;
}

} // namespace

void printInit()
{
    g_standardOutput = std::make_shared<OutputFile>(stdout);
    g_standardError = std::make_shared<OutputFile>(stderr);
    g_output = {g_standardOutput};
    g_errors = {g_standardError};
    g_writer.startPage();
    g_writer.readGeometry();
    g_writer.setWrapping(true);
}

void printInit2()
{
    printFlush();
    ZipOptions& options = *g_pOptions;
    options.initSubstitution();
    const VXString& outputLog = options.logStdoutFile = configure(g_output, VX_OPT_LOG_TARGETS, VX_OPT_LOG_FILE);
    const VXString& errorLog = options.logStderrFile =
        configure(g_errors, VX_OPT_ERROR_LOG_TARGETS, VX_OPT_ERROR_LOG_FILE);

    const bool outputOpened = openLog(g_output, outputLog);
    const bool shared = outputOpened && !errorLog.isEmpty() && errorLog == outputLog;
    if (shared)
        g_errors.file = g_output.file;
    const bool errorsOpened = shared || openLog(g_errors, errorLog);

    if (!outputOpened || !errorsOpened) {
        printBanner();
        reportError(ERR_CANNOT_CREATE, outputOpened ? errorLog : outputLog);
    }
}

void reserveStdoutForData()
{
    printFlush();
    for (Channel* channel : {&g_output, &g_errors}) {
        if (channel->file == g_standardOutput)
            channel->file = g_standardError;
    }
    g_standardOutput = g_standardError;
}

bool namesStandardOutput(const VXString& name)
{
    struct stat named = {};
    struct stat output = {};
    return name == L"-" ||
           (stat(vxNarrow(name).c_str(), &named) == 0 && !S_ISCHR(named.st_mode) &&
            fstat(STDOUT_FILENO, &output) == 0 && named.st_dev == output.st_dev && named.st_ino == output.st_ino);
}

void printFlush()
{
    for (const Channel* channel : {&g_output, &g_errors}) {
        if (channel->file)
            channel->file->flush();
    }
}

int printOutputError(VXString& name)
{
    printFlush();
    const OutputFile* file = g_output.file.get();
    if (!file)
        return 0;
    name = file->isLog() ? g_pOptions->logStdoutFile : VXString(L"-");
    return file->writeError();
}

OutputBatch::OutputBatch() : m_file(g_output.file)
{
    if (!m_file)
        return;
    m_wasHolding = m_file->holdsLines();
    m_file->holdLines(true);
}

OutputBatch::~OutputBatch()
{
    if (!m_file)
        return;
    m_file->holdLines(m_wasHolding);
    m_file->flush();
}

void closeOutput()
{
    printFlush();
    g_output = {g_standardOutput};
    g_errors = {g_standardError};
    closeRemoteLog();
}

void printResetMore(bool enable)
{
    g_writer.readGeometry();
    if (enable)
        g_writer.setPaging(true);
}

void printSetMore(bool on, int lines)
{
    g_writer.setPaging(on);
    if (lines != 0) {
        g_writer.setPageHeight(lines - 1);
        g_writer.startPage();
    }
}

int printGetMore(bool& on)
{
    on = g_writer.isPaging();
    return g_writer.pageHeight() + 1;
}

void printEnableWrap(bool on)
{
    g_writer.setWrapping(on);
}

void printReset()
{
    g_writer.startPage();
}

bool isDisplayed(VXUINT32 kinds)
{
    return ((g_pOptions ? g_pOptions->displayMask : VX_DEFAULT_DISPLAY_MASK) & kinds) != 0;
}

void print(VXCSTR text, VXUINT32 length)
{
    if (isDisplayed(DISPLAY_OUTPUT))
        printConverted(text, length, false);
}

void printBytes(std::string_view text)
{
    if (!isDisplayed(DISPLAY_OUTPUT))
        return;
    writePaged(g_output, text);
    g_output.copyToRemoteLog(text);
}

void printLine(VXCSTR text, VXUINT32 length)
{
    // Line ends are a kind of output of their own, but a line that has both goes out in one piece.
    if (isDisplayed(DISPLAY_DETAIL))
        printConverted(text, length, true);
    else
        print(text, length);
}

void printNewLine()
{
    if (isDisplayed(DISPLAY_DETAIL))
        printBytes("\n");
}

void printFinishLine()
{
    // The remote logs, which count no columns, drop a line that is empty.
    if (g_output.file ? g_writer.column() != 0 : isDisplayed(DISPLAY_DETAIL))
        printBytes("\n");
}

void printSpace(VXUINT32 count)
{
    printBytes(std::string(count, ' '));
}

void printBackSpace(VXUINT32 count)
{
    moveBack(count);
}

void printRubOut(VXUINT32 count)
{
    const auto characters = static_cast<VXUINT32>(moveBack(count));
    printSpace(characters);
    moveBack(characters);
}

void printBottom(VXCSTR text)
{
    int before = 0;
    do {
        before = g_writer.lineCount();
        printNewLine();
    } while (g_writer.lineCount() > before && g_writer.lineCount() < g_writer.pageHeight());
    print(text);
}

void printWordWrap(VXCSTR text, VXUINT32 firstIndent, VXUINT32 nextIndent, VXUINT32 width)
{
    const std::size_t limit = width != 0 ? width : g_writer.lineWidth() + 1;
    std::wstring_view rest = vxView(text);
    VXUINT32 indent = g_writer.column() == 0 ? firstIndent : 0;
    do {
        printSpace(indent);
        const std::size_t length = findBreak(rest, limit - std::min(g_writer.column(), limit - 1));
        printLine(rest.data(), static_cast<VXUINT32>(length));
        rest.remove_prefix(length);
        skipCharacter(rest, L' ');
        indent = skipCharacter(rest, L'\n') && firstIndent != 0 ? firstIndent : nextIndent;
    } while (!rest.empty());
}

void printVFormat(const VXStringFormat* formatter, VXCSTR pattern, VXTextArguments arguments)
{
    if (!pattern || !isDisplayed(DISPLAY_OUTPUT))
        return;
    VXString text;
    vxTextVFormat(formatter, text, pattern, arguments);
    print(text);
}

void printChar(char byte)
{
    if (!isDisplayed(DISPLAY_OUTPUT))
        return;
    writePaged(g_output, {&byte, 1});
    g_echoed += byte;
}

void printCharFlush()
{
    g_output.copyToRemoteLog(g_echoed);
    g_echoed.clear();
}

void printError(VXCSTR text, bool warning, VXUINT32 messageNumber)
{
    if (!isDisplayed(DISPLAY_ERROR))
        return;
    const std::string bytes = toLocal(text);
    g_errors.copyToRemoteLog(bytes, warning ? Severity::warning : Severity::error, messageNumber);
    writePaged(g_errors, bytes);
}

void printErrorNewLine()
{
    printError(L"\n");
}
