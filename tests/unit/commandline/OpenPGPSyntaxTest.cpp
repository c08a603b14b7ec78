/*
 * Runs command lines in the two OpenPGP syntaxes, which the first word, `ebs` or `pgp`, selects.
 * The settings they lead to are compared as text with those of a command line in the program's own
 * syntax, so a difference in one setting shows up as a difference between two strings. A second
 * test covers where data comes from and goes to, and what is logged.
 */
#include "CommandLineTest.h"

#include <sstream>

namespace {

// Kept to this file, since the class under test bears the same name.
class OpenPGPSyntax : public CommandLineTest {
protected:
    /// Everything that these syntaxes can set, bar the file names.
    std::string settingsOf(const std::string& line)
    {
        // The settings are returned as a string because two runs are compared and `g_pOptions`
        // follows the latest one.
        const ZipOptions& options = run(line);
        std::ostringstream text;
        text << options.command << ' ' << options.archiveType << ' ' << options.overwriteMode << ' ' << options.eol
             << ' ' << options.move << options.preview << options.passwordGiven << options.isSigning()
             << options.isOptOn(VX_OPT_PGP_ENCRYPT_ALGORITHM) << " password " << stringOf(options.password) << " key "
             << stringOf(options.keyPassphrase);
        for (const VX_OPTION_ID id : {VX_OPT_PGP_ENCRYPT_ALGORITHM, VX_OPT_PGP_ENCRYPT_KEY_LENGTH, VX_OPT_PGP_ARMOR,
                                      VX_OPT_FILE_WIPE, VX_OPT_USE_PGP_NAME, VX_OPT_EXTRACT_PATHS, VX_OPT_AUTHENTICATE})
            text << ' ' << id << '=' << options.getOptInt32(id);
        return text.str();
    }
};

} // namespace

TEST_F(OpenPGPSyntax, GiveTheSettingsOfTheirZipEquivalents)
{
    // The number of `-z` values matters: with `-d`, the first goes to the key, the second to the
    // password and the third is ignored, while a single one serves both. `-w` stands for two
    // settings, -move and -shred.
    const std::pair<const char*, const char*> cases[] = {
        {"ebs -e --conventional-passphrase pw --cipher-algo aes192 --ARMOR -w -t -ow -n f",
         "-add -pass=pw -cryptalg=aes,192 -encode -move -shred -translate -overwrite -preview"},
        {"ebs -c --cipher-algo cast5 --encrypt f", "-add -pass -cryptalg=cast"},
        {"ebs -z pw --preserve-name --discard-paths --authenticate f.pgp",
         "-extract -pass=pw -keypass=pw -usepgpname -directories=none -authenticate"},
        {"ebs -d --conventional-passphrase pw f.pgp", "-extract -pass=pw"},
        {"pgp -caw +FORCE f -z pw", "-add -pass=pw -encode -move -shred -overwrite=all -usepgpname"},
        {"pgp -cpm f -z pw", "-add -pass=pw -preview"},
        {"pgp -d f.pgp -z key -z pw -z ignored", "-extract -keypass=key -pass=pw -usepgpname"},
        {"pgp -m f.pgp -z pw", "-console -keypass=pw -pass=pw -usepgpname"},
    };
    for (const auto& [line, equivalent] : cases)
        EXPECT_EQ(settingsOf(line), settingsOf(std::string("brevikc -archivetype=pgp a.pgp ") + equivalent)) << line;
}

TEST_F(OpenPGPSyntax, DirectInputAndOutput)
{
    EXPECT_TRUE(run("ebs -e --conventional-passphrase pw").stdoutData);
    // The data goes to the standard output, so no messages may be displayed among it.
    EXPECT_EQ(g_pOptions->displayMask, 0u);
    EXPECT_EQ(m_logged, "ebs -e --conventional-passphrase ***");

    EXPECT_EQ(run("pgp -cf -z pw -o out").archiveName, VXString(L"out"));
    // The output name is taken as it stands, with no archive extension added.
    EXPECT_TRUE(g_pOptions->stdinData && !g_pOptions->stdoutData && !g_pOptions->archiveExtension);
    EXPECT_EQ(m_logged, "pgp -cf -z *** -o out");
    EXPECT_EQ(run("pgp -f").command, CMD_CONSOLE);

    // With a single input, `-o` names the extracted file; with two, as below, it names a folder.
    VXString name = L"stored";
    run("ebs -d one.pgp -o out").performRename(name);
    EXPECT_EQ(name, VXString(L"out"));

    m_folder.write("in/a.pgp", "");
    m_folder.write("in/folder.pgp/b.pgp", "");
    EXPECT_EQ(run("ebs -d %/in/*.pgp c.pgp -o out").extractDestination, VXString(L"out/"));
    // The pattern takes a.pgp but neither the folder whose name matches nor the file in it. A
    // plain name stays even if no such file exists.
    EXPECT_EQ(fileSpecs(), m_folder.path("in/a.pgp") + " c.pgp");
}
