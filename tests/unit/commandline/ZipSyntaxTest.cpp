/*
 * Checks what the program's own command-line syntax makes of commands, names and option values.
 * Most tests parse a table of lines and compare fields of the options, the options handed to the
 * engine, or the warnings. Each parse makes `g_pOptions`, the warnings and the logged text those
 * of its own line, so checks that follow a loop refer to its last case. Settings stored by
 * configure stay in force for the later parses of the same test.
 */
#include "CommandLineTest.h"

#include <Arcavel/VXCompressProfile.h>

using ZipSyntax = CommandLineTest;

TEST_F(ZipSyntax, FindsOrDerivesTheCommand)
{
    // The last command wins, but after `-config` a command tells what is being configured. Without
    // a command, a name alone is viewed. With a list file, a plain archive name means extraction,
    // while a pattern or another extension means adding.
    const std::pair<const char*, OptionId> cases[] = {
        {"a.zip", CMD_VIEW},
        {"-add a.zip -extract", CMD_EXTRACT},
        {"-header=x -comment a.zip", CMD_COMMENT},
        {"-sign -encode a", CMD_ENCODE},
        {"-config -add", CMD_CONFIGURATION},
        {"-listfile=l a.zip", CMD_EXTRACT},
        {"-listfile=l *.zip", CMD_ADD},
        {"-listfile=l notes.txt", CMD_ADD},
        {"--add a.zip", CMD_VIEW},
    };
    for (const auto& [line, command] : cases)
        EXPECT_EQ(parse(line).command, command) << line;
}

TEST_F(ZipSyntax, TellsArchiveDestinationAndFilesApart)
{
    // Blanks and carriage returns around a line are dropped and empty lines skipped. An `Exclude=`
    // line goes to the filter instead of the files, and "#x" is a name like others.
    m_folder.write("list", " *.c \r\n\r\nExclude=*.o\n#x\n");
    // When extracting, the first name that ends in a slash is the destination and later ones stay
    // file names. `--include` drops the files named before it. Other option and list characters
    // turn "-a.zip" and "@f" into plain names.
    const std::tuple<const char*, const char*, const char*, const char*> cases[] = {
        {"-extract a.zip f new\\sub/ g other/", "a.zip", "new/sub/", "f g other/"},
        {"-extract a.zip missing", "a.zip", "", "missing"},
        {"-add a.zip dir/ f -", "a.zip", "", "f - dir/"},
        {"-add f g -archiveeach", "", "", "f g"},
        {"-add a.zip f --include -include=g", "a.zip", "", "g"},
        {"-optionchar=/ /add -a.zip /listchar=+ @f", "-a.zip", "", "@f"},
        {"-add @%/list a.zip", "a.zip", "", "*.c #x"},
    };
    for (const auto& [line, archive, destination, files] : cases) {
        const ZipOptions& options = parse(line);
        EXPECT_EQ(vxNarrow(options.archiveName), archive) << line;
        EXPECT_EQ(vxNarrow(options.extractDestination), destination) << line;
        EXPECT_EQ(fileSpecs(), files) << line;
    }
    // Relies on the list file of the last case above.
    EXPECT_FALSE(g_pOptions->filter->isNameMatch(L"main.o"));
    // An existing folder is a destination even without a slash at its end, which is then added.
    EXPECT_EQ(parse("-test a.zip %").extractDestination, m_folder.widePath() + L"/");
}

TEST_F(ZipSyntax, StoresWhatTheValuesSay)
{
    // Values take effect from left to right, so `none` clears what the defaults set and a later
    // keyword adds to that. The masks hold Unix modes in their upper half: 022 is 0x12, and 0xFFFF
    // without it is 0xFFED. Extraction also clears 07000 (0xE00), which gives 0xF1ED, unless
    // `-permission=100` is given.
    const std::tuple<const char*, VX_OPTION_ID, VXUINT64> cases[] = {
        {"-add=freshen -add=upd -extract", VX_OPT_ADD_MODE, 4},
        {"-sort=-date", VX_OPT_SORT, 0x8004},
        {"-sort=-none", VX_OPT_SORT, 0},
        {"-sort", VX_OPT_SORT, 0x5001},
        {"-span=64k,force", VX_OPT_SEGMENT_SIZE, 65'536},
        {"-span=64k,force", VX_OPT_FORCE_SPAN, 1},
        {"-span=quick,1.4", VX_OPT_SEGMENT_SIZE, 1'457'664},
        {"-span=650 --span", VX_OPT_SEGMENT_SIZE, VX_SEGMENT_SIZE_AUTO},
        {"-times=none,modify", VX_OPT_TIME_MASK, 2},
        {"-id -id=-groupid", VX_OPT_RESTORE_IDS, 1},
        {"-wipe", VX_OPT_FILE_WIPE, VX_FILE_WIPE_NSA},
        {"-cryptoptions=smartcard,-smartcard", VX_OPT_ENCRYPT_OPTIONS, VX_ENCRYPT_FLAG_WIN2000},
        {"-cryptalg=128", VX_OPT_ENCRYPT_ALGORITHM, VX_ENCRYPT_METHOD_AES128},
        {"-cryptalg=3des", VX_OPT_ENCRYPT_KEY_LENGTH, 168},
        {"-archivetype=pgp -cryptalg=cast", VX_OPT_PGP_ENCRYPT_ALGORITHM, VX_ENCRYPT_METHOD_CAST5},
        {"-sign=none,cd", VX_OPT_SIGN_METHODS, VX_AUTH_SIGN_DIRECTORY},
        {"-strict=none,timevalid", VX_OPT_SIGN_STRICT_FLAGS, 0xFA},
        {"-crl=+ocsp", VX_OPT_CRL_FLAGS, 0x12},
        {"-log=s,syslog", VX_OPT_LOG_TARGETS, VX_LOG_TARGET_FILE | VX_LOG_TARGET_SYSLOG},
        {"-log=snmp,stderr,-snmp", VX_OPT_LOG_TARGETS, VX_LOG_TARGET_STDERR},
        {"-mailto=rec -mailoptions=each", VX_OPT_MAIL_OPTIONS, MAIL_TO_RECIPIENTS | MAIL_EACH},
        {"-snmptraphost=c@h", VX_OPT_SNMP_PORT, 162},
        {"-authenticate --authenticate", VX_OPT_AUTHENTICATE, 0},
        {"-add -directories=full", VX_OPT_PATH_STORAGE, VX_PATH_STORE_FULL},
        {"-extract -path=none", VX_OPT_EXTRACT_PATHS, 0},
        {"-add -mask=022", VX_OPT_ADD_ATTRIBUTE_MASK, 0xFFEDFFFF},
        {"-extract -mask=022", VX_OPT_EXTRACT_ATTRIBUTE_MASK, 0xF1EDFFFF},
        {"-extract -permission=100 -mask=022", VX_OPT_EXTRACT_ATTRIBUTE_MASK, 0xFFEDFFFF},
    };
    for (const auto& [line, id, value] : cases) {
        const ZipOptions& options = parse(line);
        // A segment size may need more than 32 bits, so it is read by the 64-bit getter.
        EXPECT_EQ(id == VX_OPT_SEGMENT_SIZE ? options.getOptInt64(id) : options.getOptInt32(id), value) << line;
    }

    EXPECT_EQ(parse("-silent=banner,-copy").displayMask, 0xFFEBu);
    // A digest is added to those already set; `none` has to come first to get SHA-1 alone.
    EXPECT_EQ(parse("-messagedigest=sha1").digestAlgorithm, DIGEST_ALL);
    EXPECT_EQ(parse("-messagedigest=none,sha1").digestAlgorithm, DIGEST_SHA1);
    EXPECT_EQ(parse("-translate=ebcdic,crlf").eol, VX_EOL_EBCDIC_CRLF);
    EXPECT_EQ(parse("-jobid=\"").jobId, "");
    EXPECT_EQ(parse("-jobid=\"ab\"").jobId, "ab");
    // The user and password are split off, and the port stays with the host.
    EXPECT_STREQ(parse("-sftp=u:p@host:2222/in").getOptString(VX_OPT_FTP_SERVER), L"host:2222");
    EXPECT_EQ(parse("-embedded=-tar,tar,-zip").embeddedTypes, 0x10u);
    EXPECT_EQ(g_pOptions->embeddedTypes2, 0x1u);
    EXPECT_EQ(parse("-overwrite=never -archiveeach").overwriteMode2, VX_OVERWRITE_NEVER);
}

TEST_F(ZipSyntax, CombinesMethodAndLevelInEitherOrder)
{
    // Level 0 means storing, and a higher level turns `-store` into Deflate. A level given before
    // the method is kept for it, as in "-level=7 -bzip2". `-maximum` sets method and level
    // together, so it replaces an earlier `-bzip2`.
    const std::pair<const char*, VXCompressMethod> cases[] = {
        {"-level=0", VXCompressMethod(VX_COMPRESS_METHOD_STORE)},
        {"-store -level=7", VXCompressMethod(VX_COMPRESS_METHOD_DEFLATE, 7)},
        {"-level=7 -bzip2", VXCompressMethod(VX_COMPRESS_METHOD_BZIP2, 7)},
        {"-bzip2 -level=7", VXCompressMethod(VX_COMPRESS_METHOD_BZIP2, 7)},
        {"-bzip2", VXCompressMethod(VX_COMPRESS_METHOD_BZIP2, 5)},
        {"-ppmd=6,32", VXCompressMethod(VX_COMPRESS_METHOD_PPMD, 6, 32)},
        {"-store -ppmd", VXCompressMethod(VX_COMPRESS_METHOD_PPMD, 16, 8)},
        {"-bxlimplode=ascii", VXCompressMethod(VX_COMPRESS_METHOD_BXL_IMPLODE, 4096, 1)},
        {"-lzma --lzma", VXCompressMethod()},
        {"-bzip2 -maximum", VXCompressMethod(VX_COMPRESS_METHOD_DEFLATE, 9)},
    };
    for (const auto& [line, method] : cases) {
        parse(std::string("-add a.zip ") + line);
        EXPECT_TRUE(itemOptions()->getCompressProfile()->getCompressMethod() == method) << line;
    }
}

TEST_F(ZipSyntax, DeletesSourcesOnlyWhenTheyAreSafe)
{
    // The sources are deleted as part of saving the archive. A preview or `-archiveeach` must not
    // ask the engine for that, even with `-move`.
    const std::pair<const char*, VXUINT16> cases[] = {
        {"", VX_SAVE_ACTION_DELETE}, {"-preview", 0}, {"-archiveeach", 0}};
    for (const auto& [line, actions] : cases) {
        parse(std::string("-add -move a.zip f ") + line);
        EXPECT_EQ(itemOptions()->getSaveActions(), actions) << line;
    }
}

TEST_F(ZipSyntax, TakesOwnersByNameOrIn32Bits)
{
    // 70000 needs more than 16 bits. Below, 4294967296 is 2^32, one more than 32 bits can hold, so
    // it is refused and not wrapped to 0; the unknown group gets a warning of its own.
    EXPECT_EQ(parse("-add -owner=70000:root").ownerUid, 70'000u);
    EXPECT_TRUE(g_pOptions->ownerGidGiven);
    EXPECT_FALSE(parse("-extract -owner=4294967296:no-such-group").ownerUidGiven);
    EXPECT_EQ(m_warnings, "W89 W90");
}

TEST_F(ZipSyntax, MailsOnlyWhenNothingIsMissing)
{
    // The list names itself on its second line, which must neither loop nor repeat addresses. "@b"
    // has nothing before its at sign and is left out.
    m_folder.write("to", "a@x\n+" + m_folder.path("to") + "\n@b\nc@x\n");
    EXPECT_TRUE(parse("-listchar=+ -mailto=+%/to -mailfrom=me -mailserver=h a.zip").mailArchive);
    EXPECT_EQ(g_pOptions->mailToList, (std::vector<std::string>{"a@x", "c@x"}));
    // Recipients, sender and server are all needed. The first line lacks the server, the second
    // the other two.
    for (const char* line : {"-mailto=a@x -mailfrom=me a.zip", "-mailserver=h a.zip"}) {
        EXPECT_FALSE(parse(line).mailArchive) << line;
        EXPECT_EQ(m_warnings, "W68") << line;
    }
}

TEST_F(ZipSyntax, LogsNoSecret)
{
    // In "u:p@ss@h" the password reaches to the last at sign, so no part of it may show. A bare
    // `-pass` has nothing to hide, and neither has the colon in a sender's address.
    parse("\u00e4_b.zip -pass=one_two -keypass=k -sftp=u:p@ss@h/d -ftp=u:p:acct@h -mailserver=u:p@h:25 "
          "-ts=http://u:p@h/ -snmptraphost=comm@h:1 --pass=x -pass -mailfrom=a:b@c");
    EXPECT_EQ(m_logged,
              "brevikc \"\u00e4 b.zip\" -pass=*** -keypass=*** -sftp=u:***@h/d -ftp=u:***:***@h "
              "-mailserver=u:***@h:25 -ts=http:***@h/ -snmptraphost=***@h:1 --pass=*** -pass -mailfrom=a:b@c");
}

TEST_F(ZipSyntax, ConfiguredLimitsYieldToTheCommandLine)
{
    configure("-add -larger=10 -smaller=99 -newer=7 -exclude=*.o -include=*.c");
    // Single limits from the command line replace the configured ones, and `--smaller` lifts the
    // upper limit altogether. Excludes and includes add up instead.
    const VXItemFilterPtr filter = parse("-add a.zip f -larger=0 --smaller -newer=2h -exclude=*.a").filter;
    EXPECT_EQ(filter->getMinSize(), 0u);
    EXPECT_EQ(filter->getMaxSize(), VXUINT64_MAX);
    EXPECT_EQ(filter->getNewerDate(VX_DATE_MODIFY).getTotalHours(), 2);
    // The configured 7 days would count from the start of a day; 2 hours do not, so this flag has
    // to go along with the old value.
    EXPECT_FALSE(filter->getFilterFlags() & VX_FILTER_FLAG_NEWER_FROM_DAY_START);
    EXPECT_FALSE(filter->isNameMatch(L"x.o") || filter->isNameMatch(L"x.a"));
    EXPECT_EQ(fileSpecs(), "f *.c");

    // The last command line changed nothing in the configuration, which holds for `-add` and not
    // for `-extract`.
    EXPECT_EQ(parse("-add a.zip").filter->getMinSize(), 10u);
    EXPECT_EQ(parse("-extract a.zip").filter->getMinSize(), 0u);
    // Takes back the one configured limit and leaves the others, here the 99, in place.
    configure("-add --larger");
    EXPECT_EQ(parse("-add a.zip").filter->getMinSize(), 0u);
    EXPECT_EQ(g_pOptions->filter->getMaxSize(), 99u);
}
