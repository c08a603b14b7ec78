#include "BREVIKC/console/Help.h"

#include "BREVIKC/console/Input.h"
#include "BREVIKC/console/MessageIds.h"
#include "BREVIKC/console/Print.h"
#include "BREVIKC/console/help/HelpEntries.h"
#include "BREVIKC/options/CommandLine.h"
#include "BREVIKC/options/OptionTable.h"
#include "BREVIKC/options/ZipOptions.h"

#include <algorithm>
#include <cstdio>

#include <unistd.h>

namespace {

constexpr VXCSTR kUsage = L"\nUsage: BREVIKC [command] [options] zipfile [@list] [files...]\n\n"
                          L"   View .zip file contents: BREVIKC zipfile\n\n"
                          L"   Create a .zip file:      BREVIKC -add zipfile file(s)...\n\n"
                          L"   Extract files from .zip: BREVIKC -extract zipfile\n\n"
                          L"The above usages are only basic examples of BREVIK's capability.";
constexpr VXCSTR kNotValid = L"Error - Command or option not valid";
constexpr VXUINT32 kIndent = 5;
constexpr VXUINT32 kMaxNameLength = 39;

/// One of the two lists of names.
struct NameList {
    VXCSTR heading;
    bool (*holds)(VXUINT32 flags);
    std::span<const std::size_t> columnWidths;
};

constexpr std::size_t kCommandColumns[] = {19, 19, 19, 19};
constexpr std::size_t kOptionColumns[] = {14, 14, 18, 14, 13};

constexpr NameList kCommands{L"   BREVIK Commands:\n",
                             [](VXUINT32 flags) { return (flags & (HELP_COMMAND | HELP_ALSO_COMMAND)) != 0; },
                             kCommandColumns};
constexpr NameList kOptions{L"   BREVIK Options:\n", [](VXUINT32 flags) { return !(flags & HELP_COMMAND); },
                            kOptionColumns};

std::vector<VXCSTR> sortedNames(const NameList& list)
{
    std::vector<VXCSTR> names;
    for (const HelpEntry& entry : getHelpEntries()) {
        if (!(entry.flags & HELP_UNLISTED) && list.holds(entry.flags))
            names.push_back(getOptionName(entry.id));
    }
    std::ranges::sort(names, [](VXCSTR a, VXCSTR b) { return VXString::compareIgnoreCase(a, b) < 0; });
    return names;
}

void printNames(const NameList& list)
{
    const std::vector<VXCSTR> names = sortedNames(list);
    const std::size_t columns = list.columnWidths.size();
    std::vector<std::wstring> rows((names.size() + columns - 1) / columns);
    for (std::size_t index = 0; index < names.size(); ++index) {
        const std::size_t column = index / rows.size();
        std::wstring cell = names[index];
        cell.resize(std::max(cell.size(), list.columnWidths[column]), L' ');
        rows[index % rows.size()] += column + 1 < columns ? cell + L' ' : cell;
    }

    print(L"\n\n");
    print(list.heading);
    for (const std::wstring& row : rows)
        printLine(row.c_str());
}

void printOptions(const NameList& list)
{
    printNames(list);
    print(L"\nEnter 'C' to list Commands, or 'O' to list Options\n"
          L"Enter the command or option for additional help, <Esc> to exit\n\n");
}

void printSection(VXCSTR heading, const char* text)
{
    if (!*text)
        return;
    print(heading);
    printWordWrap(VXString(text), kIndent, kIndent);
    printNewLine();
}

void printProblem(VXCSTR text)
{
    printNewLine();
    printLine(text);
}

void printOptionHelp(OptionId id)
{
    // Deprecated names share the entries of their successors.
    id = id == OPT_NOZIPEXTENSION ? OPT_NOARCHIVEEXTENSION : id == OPT_ZIPDATE ? OPT_ARCHIVEDATE : id;
    const std::span<const HelpEntry> entries = getHelpEntries();
    const auto entry = std::ranges::find(entries, id, &HelpEntry::id);
    if (entry == entries.end())
        return printProblem(kNotValid);

    bool paging = false;
    printSetMore(true, printGetMore(paging));
    printFormat(L"%1!s!\n\n", getOptionName(id));
    printSection(L"", entry->description);
    printSection(L"AVAILABLE VALUE(S):\n\n", entry->values);
    printSection(L"EXAMPLE USAGE:\n\n", entry->example);
    printFormat(L"CONFIGURABLE?\t%1!s!\n\n", entry->flags & HELP_CONFIGURABLE ? L"yes" : L"no");
    printSetMore(false, 0);
}

bool userGoesOn()
{
    print(L"Press any key to continue or <Esc> to exit");
    return getInput().getKey(true) != kEscapeKey;
}

void explain(std::string_view name)
{
    name.remove_prefix(std::min(name.find_first_not_of(' '), name.size()));
    name.remove_prefix(std::min(name.find_first_not_of('-'), name.size()));
    OptionId id = CMD_NONE;
    const VXUINT32 status = searchOption(name, id);
    if (status == 0)
        printOptionHelp(id);
    else
        printProblem(status == ERR_AMBIGUOUS_OPTION ? L"Error - Multiple commands or options match input" : kNotValid);
}

void browse(const NameList* list)
{
    for (;;) {
        printOptions(*list);
        const std::string line = getInput().getLine(L"Command/Option? ", kMaxNameLength);
        if (line.empty())
            return;
        if (equalsIgnoreCase(line, "c")) {
            list = &kCommands;
        } else if (equalsIgnoreCase(line, "o")) {
            list = &kOptions;
        } else {
            explain(line);
            if (!userGoesOn())
                return;
        }
    }
}

/// Where nobody can answer, or the answers would not be seen (a pipe held open by ssh or cron, an output to a file
/// or a pager), the text that the dialogue opens with, whole, and no question.
void printWholeText(OptionId topic)
{
    if (topic != CMD_NONE)
        return printOptionHelp(topic);
    print(kUsage);
    printNames(kCommands);
    printNames(kOptions);
    print(L"\nbrevikc -help=NAME describes one command or option.\n");
}

void runDialogue(OptionId topic)
{
    if (topic != CMD_NONE) {
        printOptionHelp(topic);
        if (userGoesOn())
            browse(&kCommands);
        return;
    }

    print(kUsage);
    printBottom(L"Enter 'C' to list Commands, 'O' to list Options or <Esc> to exit");
    const char key = getInput().getKey(true);
    if (key != kEscapeKey)
        browse(key == 'O' || key == 'o' ? &kOptions : &kCommands);
}

} // namespace

void printHelp(OptionId topic)
{
    switch (g_pOptions->parseMode) {
    case ZipOptions::PARSE_EBS:
        // Neither wrapped nor logged.
        printFlush();
        std::puts(vxGetEBSHelp(topic));
        return;
    case ZipOptions::PARSE_PGP:
        return printBytes(getPGPUsage());
    case ZipOptions::PARSE_ZIP:
        printSetMore(false, 0);
        g_pOptions->displayMask = DISPLAY_ALL;
        if (getInput().isAnswerable() && isatty(STDOUT_FILENO))
            runDialogue(topic);
        else
            printWholeText(topic);
        return printNewLine();
    }
}
