/*
 * Runs command lines through the real parser in a temporary folder and keeps what tests look at:
 * the options, the logged text and the warnings. run() sets up the global session and options,
 * parses in two steps and captures standard error meanwhile. itemOptions(), archiveOptions() and
 * fileSpecs() then read the global options, so they need a run before them.
 */
#include "CommandLineTest.h"

#include "BREVIKC/RunState.h"
#include "BREVIKC/console/Print.h"
#include "BREVIKC/options/CommandLine.h"
#include "BREVIKC/options/Configuration.h"
#include "BREVIKC/options/EngineSetup.h"

#include <algorithm>
#include <sstream>

namespace {

std::vector<std::string> splitWords(const std::string& line, const std::string& folder)
{
    std::vector<std::string> words;
    std::istringstream stream(line);
    for (std::string word; stream >> word;) {
        // Underscores become spaces before the folder is put in, so that underscores in its path
        // survive. Only the first % of a word is replaced.
        std::ranges::replace(word, '_', ' ');
        if (const std::size_t mark = word.find('%'); mark != word.npos)
            word.replace(mark, 1, folder);
        words.push_back(word);
    }
    return words;
}

std::string warningsIn(const std::string& output)
{
    std::string numbers;
    // Collects the numbers in order, with repeats: "(W15) a (W22) b" gives "W15 W22". Moving past
    // the bracket keeps the next search from finding the same place.
    for (std::size_t start = 0; (start = output.find("(W", start)) != output.npos;) {
        ++start;
        numbers += (numbers.empty() ? "" : " ") + output.substr(start, output.find(')', start) - start);
    }
    return numbers;
}

} // namespace

CommandLineTest::CommandLineTest()
{
    printInit();
    vxCreateCLIOptionData(m_session)->save(m_folder.widePath("brevikc.xml"), 0);
}

CommandLineTest::~CommandLineTest()
{
    // Lets go of the globals so that they do not reach into the next test, the options before the
    // session they were made with.
    g_pOptions.release();
    g_pSession.release();
}

ZipOptions& CommandLineTest::run(const std::string& line, const std::function<void(ZipOptions&)>& betweenSteps)
{
    const std::vector<std::string> words = splitWords(line, m_folder.path());
    std::vector<const char*> argv;
    // The pointers lead into `words`, which must stay unchanged until parsing is over.
    for (const std::string& word : words)
        argv.push_back(word.c_str());

    // The first word chooses the mode, and anything but "ebs" and "pgp" means ZIP. The line must
    // therefore have at least one word.
    const auto mode = words[0] == "ebs"   ? ZipOptions::PARSE_EBS
                      : words[0] == "pgp" ? ZipOptions::PARSE_PGP
                                          : ZipOptions::PARSE_ZIP;
    g_pSession = m_session;
    g_pSession->setPath(m_folder.widePath("bin"), VX_SESSION_PATH_PROGRAM_FOLDER);
    g_pOptions = vxMake<ZipOptions>(m_session, mode);
    g_pOptions->altConfigFile = m_folder.widePath("brevikc.xml");

    testing::internal::CaptureStderr();
    try {
        CommandLine commandLine(*g_pOptions, argv);
        commandLine.preParseOptions();
        m_logged = commandLine.getMaskedText();
        // Runs when the first step is done but the second has not begun, so a test can change the
        // options in between.
        if (betweenSteps)
            betweenSteps(*g_pOptions);
        commandLine.parseOptions();
    } catch (const RunEnded&) {
        ADD_FAILURE() << line << " ended the run with " << g_exitCode;
    }
    // Output still buffered would otherwise miss the capture, and its warnings with it.
    printFlush();
    m_warnings = warningsIn(testing::internal::GetCapturedStderr());
    // Refers to the global options, which the next run replaces.
    return *g_pOptions;
}

void CommandLineTest::configure(const std::string& arguments)
{
    saveConfiguration(parse("-config " + arguments));
}

VXPtr<VXItemOptions> CommandLineTest::itemOptions() const
{
    // Starts from fresh options for the archive type that the last run left in the global options,
    // and then applies the rest of them.
    const auto item = vxCreateItemOptions(g_pOptions->archiveType);
    setupItemOptions(*g_pOptions, *item);
    return item;
}

VXPtr<VXArchiveOptions> CommandLineTest::archiveOptions() const
{
    const auto archive = vxCreateArchiveOptions(g_pOptions->archiveType);
    setupArchiveOptions(*g_pOptions, *archive);
    return archive;
}

std::string CommandLineTest::fileSpecs() const
{
    std::string text;
    // Joins the names with single spaces, so a name that contains a space cannot be told from two
    // names.
    for (const VXString& name : g_pOptions->fileSpecs)
        text += (text.empty() ? "" : " ") + vxNarrow(name);
    return text;
}
