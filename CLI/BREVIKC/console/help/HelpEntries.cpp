/*
 * Holds the built-in help text of the command-line program as constant data, with one table row
 * for each command or option and a separate usage text for the pgp command line. A caller takes
 * the whole table as a read-only view and does its own searching, filtering and layout, because no
 * lookup or formatting happens here. The two accessors are independent: they share no state,
 * allocate nothing and can be called in any order. What the user reads is decided by the rows
 * themselves, so a change in how an option behaves needs a matching change in its row.
 */
#include "BREVIKC/console/help/HelpEntries.h"

namespace {

// Each row gives a constant, flags, a description, the accepted values and examples, in that
// order. CMD_ rows carry HELP_COMMAND; OPT_ rows that also work without a command carry
// HELP_ALSO_COMMAND instead, and 0 means no flag. A blank line, "\n\n", separates values or
// examples: CMD_EXTRACT lists all, freshen and update with two such breaks. Adjacent literals join
// without a space, so one piece must supply it, and a forgotten comma merges two columns and
// shifts the rest. Sections go by topic and are alphabetical inside, so the whole table is not
// sorted. Some texts contain %e, so never use them as a printf format.
constexpr HelpEntry kEntries[] = {
    // Commands.
    {CMD_ADD, HELP_CONFIGURABLE | HELP_COMMAND,
     "Add files to an archive, which is created if it does not exist. Without file names, the files of the current "
     "folder are added.",
     "all (default) - Add every file that is named\n\n"
     "freshen - Replace only the files that are in the archive and have changed\n\n"
     "update - Add new files, and replace those that have changed",
     "brevikc -add save.zip *.txt\n\n"
     "brevikc -add=update -directories save.zip \"docs/*\""},
    {CMD_CONFIGURATION, HELP_COMMAND, "Define default values for most BREVIK commands/options.",
     "any configurable command/option",
     "To set a value for a specific command/option:\n\n"
     "brevikc -config -extract=freshen\n\n"
     "To see the current values:\n\n"
     "brevikc -config"},
    {CMD_CONSOLE, HELP_COMMAND, "Extracts files contained within the archive to your screen.", "",
     "brevikc -console save.zip *.txt"},
    {CMD_DEFAULT, HELP_COMMAND, "Reset the original defaults for the commands/options in the config file.", "",
     "To reset all defaults:\n\n"
     "brevikc -default"},
    {CMD_DELETE, HELP_COMMAND, "Remove the named files from an archive.", "", "brevikc -delete save.zip \"*.bak\""},
    {CMD_EXTRACT, HELP_CONFIGURABLE | HELP_COMMAND,
     "Extract files from an archive into the current directory, or into the directory named last, with a slash"
     " at its end.",
     "all (default) - Extract every file that is named\n\n"
     "freshen - Replace only the existing files that are older\n\n"
     "update - Extract missing files, and replace those that are older",
     "brevikc -extract save.zip\n\n"
     "brevikc -extract=update -directories save.zip restored/"},
    {CMD_FIX, HELP_COMMAND, "Rebuild a damaged ZIP archive into a new file, leaving the damaged one as it is.",
     "<name> - The name of the repaired archive", "brevikc -fix=repaired.zip damaged.zip"},
    {CMD_GROUPADD, HELP_COMMAND, "Create a group of recipients, or add members to one.",
     "<group>,<member>,... - The group, then certificate names, group=<name> for another group, or @<file> for"
     " a list of names",
     "brevikc -groupadd=sales,alice@example.com,bob@example.com"},
    {CMD_GROUPDETAIL, HELP_COMMAND, "List groups of recipients with the certificates of their members.",
     "<group> - List this group only", "brevikc -groupdetail=sales"},
    {CMD_GROUPLIST, HELP_COMMAND, "List the names and descriptions of the groups of recipients.",
     "<group> - List this group only", "brevikc -grouplist"},
    {CMD_GROUPREMOVE, HELP_COMMAND, "Remove members from a group of recipients, or remove the whole group.",
     "<group> - Remove the group\n\n"
     "<group>,<member>,... - Remove these members",
     "brevikc -groupremove=sales,bob@example.com"},
    {CMD_HELP, HELP_COMMAND, "Display help for BREVIK.", "any command or option for which help is desired",
     "brevikc -help\n\n"
     "brevikc -help=add"},
    {CMD_LISTCERTIFICATES, HELP_COMMAND, "List the certificates and OpenPGP keys of a store.",
     "my (default) - Your own, which can sign and decrypt\n\n"
     "addressbook - Those of other people\n\n"
     "ca - Intermediate certificate authorities\n\n"
     "root - Trusted root authorities",
     "brevikc -listcertificates=addressbook"},
    {CMD_LISTCRYPTALGORITHMS, HELP_COMMAND, "List the encryption algorithms that CryptAlgorithm accepts.", "",
     "brevikc -listcryptalgorithms"},
    {CMD_LISTHASHALGORITHMS, HELP_COMMAND, "List the signing hash algorithms that Hash accepts.", "",
     "brevikc -listhashalgorithms"},
    {CMD_LISTSFXTYPES, HELP_COMMAND, "List the kinds of self-extractor that Sfx can create.", "",
     "brevikc -listsfxtypes"},
    {CMD_MESSAGEDIGEST, HELP_COMMAND, "Display checksums and digests of the files within an archive.",
     "all (default) - Every algorithm\n\n"
     "none - Start from no algorithm, and add those named next\n\n"
     "crc32, md5, sha1, sha256, sha384, sha512 - Add this algorithm, or with a leading \"-\" leave it out",
     "brevikc -messagedigest=none,sha256 save.zip"},
    {CMD_OPENSSLCOPYRIGHT, HELP_COMMAND, "Display the copyright notice of the OpenSSL library.", "",
     "brevikc -opensslcopyright"},
    {CMD_PRINT, HELP_COMMAND, "Extract files within an archive to a printer.", "<device> - The printer's device file",
     "brevikc -print=/dev/lp0 save.zip readme.txt"},
    {CMD_TEST, HELP_CONFIGURABLE | HELP_COMMAND,
     "Check that the files within an archive can be extracted intact, without writing them.",
     "all (default) - Test every file that is named\n\n"
     "freshen - Test only the files that would replace older ones\n\n"
     "update - Test those, and the files that are missing on disk",
     "brevikc -test save.zip"},
    {CMD_VERIFYENCRYPTION, HELP_COMMAND,
     "Check, without decrypting, that the files within an archive are encrypted as required, and end with "
     "error 98 if not. The sub-options are alternatives: a file passes when any one of them holds for it, so "
     "\"recipient,nopassphrase\" also passes files that are not encrypted at all. The example passes files that a "
     "passphrase or a recipient opens, and fails those that are not encrypted or have the traditional encryption.",
     "none - Not encrypted\n\n"
     "talmex - Traditional ZIP encryption\n\n"
     "aex - AE-1 or AE-2 encryption\n\n"
     "passphrase - AE-1, AE-2 or strong encryption with a passphrase\n\n"
     "recipient - Strong encryption for a recipient\n\n"
     "nopassphrase - No passphrase opens the files: not encrypted, or for recipients only\n\n"
     "norecipient - No recipient opens the files: not encrypted, or with a passphrase only",
     "brevikc -verifyencryption=passphrase,recipient save.zip"},
    {CMD_VERSION, HELP_COMMAND, "Display the version of the program, and return a part of it as the exit status.",
     "major (default) - The major version\n\n"
     "minor - The minor version\n\n"
     "step - The build of the program\n\n"
     "product - The build of the product",
     "brevikc -version=minor"},
    {CMD_VIEW, HELP_CONFIGURABLE | HELP_COMMAND,
     "Display information about the files within an archive, for example, the compressed size of a file.",
     "brief - Present information in the most compact manner\n\n"
     "detail - Present information in the most detailed manner\n\n"
     "normal (default) - Present information in the normal manner\n\n"
     "security - Display encryption and signature information",
     "brevikc -view save.zip"},

    // Choosing files.
    {OPT_AFTER, HELP_CONFIGURABLE, "Process only the files modified on or after a date.",
     "<date> - Six or eight digits in the order of your locale, such as mmddyyyy. Without a date, today",
     "brevikc -add -after=01312024 save.zip \"*\""},
    {OPT_BEFORE, HELP_CONFIGURABLE, "Process only the files modified before a date.",
     "<date> - Six or eight digits in the order of your locale, such as mmddyyyy. Without a date, today",
     "brevikc -add -before=01312024 save.zip \"*\""},
    {OPT_DIRECTORIES, HELP_CONFIGURABLE,
     "When adding, include subdirectories and store paths, as Recurse and Path do together. When extracting, "
     "recreate the stored paths.",
     "current (default) - Paths from the current directory\n\n"
     "root, full - Paths from the root directory\n\n"
     "specify - Paths as they are typed\n\n"
     "none - No paths",
     "brevikc -add -directories save.zip \"docs/*\"\n\n"
     "brevikc -extract -directories save.zip"},
    {OPT_EXCLUDE, HELP_CONFIGURABLE, "Leave out the files that match a pattern.",
     "<pattern> - A name, which may hold * and ?\n\n"
     "@<file> - A file with one pattern on each line",
     "brevikc -add -exclude=\"*.tmp\" save.zip \"*\""},
    {OPT_FILETYPE, HELP_CONFIGURABLE,
     "Choose the types of file to process. Separate values by commas. A leading \"-\" leaves a type out.",
     "regular (default) - Ordinary files\n\n"
     "directory - Entries for the directories themselves\n\n"
     "hidden - Files whose names begin with a dot\n\n"
     "slink, hlink - Symbolic links, hard links\n\n"
     "block, char - Device files\n\n"
     "pipe, socket - Named pipes, sockets\n\n"
     "all, none - Every type, no type",
     "brevikc -add -directories -filetype=hidden,slink save.zip \"*\""},
    {OPT_INCLUDE, HELP_CONFIGURABLE, "Process the files that match a pattern, besides those named after the archive.",
     "<pattern> - A name, which may hold * and ?\n\n"
     "@<file> - A file with one pattern on each line",
     "brevikc -add -include=\"*.txt\" save.zip"},
    {OPT_LARGER, HELP_CONFIGURABLE, "Process only the files of at least a given size.",
     "<size> - A number of bytes, or a number followed by K, M, G or T", "brevikc -add -larger=10M save.zip \"*\""},
    {OPT_LISTFILE, HELP_ALSO_COMMAND,
     "Write the names of the files that the command would process into a list file, instead of processing "
     "them.",
     "<file> - The list file to create", "brevikc -add -listfile=names.txt save.zip \"*.txt\""},
    {OPT_NEWER, HELP_CONFIGURABLE, "Process only the files modified within a span of time.",
     "<number> - Days, or a number followed by d (days), h (hours), m (minutes) or s (seconds)",
     "brevikc -add -newer=12h save.zip \"*\""},
    {OPT_OLDER, HELP_CONFIGURABLE, "Process only the files that have not been modified for a span of time.",
     "<number> - Days, or a number followed by d (days), h (hours), m (minutes) or s (seconds)",
     "brevikc -add -older=30d save.zip \"*.log\""},
    {OPT_RECURSE, HELP_CONFIGURABLE,
     "Look for the files to add in subdirectories too. To store their paths as well, use Directories.", "",
     "brevikc -add -recurse save.zip \"*.txt\""},
    {OPT_SMALLER, HELP_CONFIGURABLE, "Process only the files of at most a given size.",
     "<size> - A number of bytes, or a number followed by K, M, G or T", "brevikc -add -smaller=100K save.zip \"*\""},

    // Compression.
    {OPT_BXLIMPLODE, HELP_CONFIGURABLE, "Compress with the BXL Implode method. Separate values by commas.",
     "binary (default), ascii - The kind of data to expect\n\n"
     "1024, 2048, 4096 (default) - The size of the dictionary\n\n"
     "stream - Compress as one stream of unknown length",
     "brevikc -add -bxlimplode=ascii,2048 save.zip *.txt"},
    {OPT_BZIP2, HELP_CONFIGURABLE,
     "Compress with the BZIP2 method, which is slower than the default and usually compresses better.", "",
     "brevikc -add -bzip2 save.zip *.txt"},
    {OPT_DEFLATE64, HELP_CONFIGURABLE,
     "Compress with the Deflate64 method, which looks twice as far back for repeats as the default.", "",
     "brevikc -add -deflate64 save.zip *.txt"},
    {OPT_FAST, HELP_CONFIGURABLE, "Compress quickly, at some cost in size.", "", "brevikc -add -fast save.zip *.txt"},
    {OPT_LEVEL, HELP_CONFIGURABLE, "Choose between speed and size of compression.",
     "0 - No compression\n\n"
     "1 to 9 - From fastest to smallest, 5 being the default",
     "brevikc -add -level=9 save.zip *.txt"},
    {OPT_LZMA, HELP_CONFIGURABLE, "Compress with the LZMA method, which is slow and compresses very well.",
     "0, 1 - The level of the method", "brevikc -add -lzma save.zip *.txt"},
    {OPT_MAXIMUM, HELP_CONFIGURABLE, "Compress as tightly as the default method can, which takes longer.", "",
     "brevikc -add -maximum save.zip *.txt"},
    {OPT_MT, 0,
     "Compress several files of a ZIP archive at once. They are stored in the order in which they are "
     "finished.",
     "<number> - How many threads to use, at most 16 and no more than there are processors",
     "brevikc -add -mt=4 save.zip \"*\""},
    {OPT_NORMAL, HELP_CONFIGURABLE,
     "Compress with the default balance of speed and size, whatever the configuration says.", "",
     "brevikc -add -normal save.zip *.txt"},
    {OPT_PPMD, HELP_CONFIGURABLE, "Compress with the PPMd method, which is slow and suits text best.",
     "<order>,<memory> - The order of the model, 2 to 16, and optionally its size in megabytes, at most 256",
     "brevikc -add -ppmd=8,64 save.zip *.txt"},
    {OPT_SPEED, HELP_CONFIGURABLE, "Compress as quickly as possible.", "", "brevikc -add -speed save.zip *.txt"},
    {OPT_STORE, HELP_CONFIGURABLE, "Add files without compressing them.", "", "brevikc -add -store save.zip *.jpg"},

    // The archive.
    {OPT_204, HELP_CONFIGURABLE,
     "Create an archive that programs of ZIP version 2.04 can read, which limits its methods, its encryption "
     "and its size.",
     "", "brevikc -add -204 save.zip *.txt"},
    {OPT_ARCHIVEDATE, HELP_CONFIGURABLE, "Choose the modification date of the archive file.",
     "none (default) - The time at which it is written\n\n"
     "newest, oldest - The date of the newest or oldest file within it\n\n"
     "retain - The date that it had before",
     "brevikc -add -archivedate=newest save.zip *.txt"},
    {OPT_ARCHIVEEACH, 0, "Put each file into an archive of its own, named after the file.",
     "<directory> - Where to create the archives, instead of the current directory", "brevikc -add -archiveeach *.log"},
    {OPT_ARCHIVETYPE, 0, "Name the format of the archive, when its extension does not tell.",
     "zip (default), tar, tgz, tbz, gzip, bzip2, pgp, uue, xxe - Formats that can be written and read\n\n"
     "arj, binhex, lzh, rar, z - Formats that can only be read",
     "brevikc -add -archivetype=tgz save.tgz *.txt"},
    {OPT_COMMENT, HELP_CONFIGURABLE | HELP_ALSO_COMMAND,
     "Ask for a comment for files within a ZIP archive. Without a command, edit the comments of the files that"
     " are named.",
     "add (default) - For new files\n\n"
     "freshen - For replaced files\n\n"
     "update - For new and replaced files\n\n"
     "unchanged - For the files that stay as they are\n\n"
     "all, none - For every file, for no file",
     "brevikc -add -comment=all save.zip *.txt\n\n"
     "brevikc -comment save.zip readme.txt"},
    {OPT_EMBEDDED, HELP_CONFIGURABLE,
     "When an archive holds nothing but another archive, decide without a question whether to process the "
     "inner one.",
     "zip, tar, gzip, bzip2, z, 7z, iso, rar, arj, lzh, uue, xxe, binhex, pgp - Process the inner archive when the "
     "one that holds it is of this type, or with a leading \"-\" do not\n\n"
     "all, none - For every type, for no type",
     "brevikc -extract -embedded=all save.tar.gz"},
    {OPT_ENCODE, HELP_CONFIGURABLE | HELP_ALSO_COMMAND,
     "Wrap the archive in another format, such as text that can be mailed. An OpenPGP message is written as "
     "text. Without a command, encode an existing archive.",
     "uue (default), xxe - Text encodings\n\n"
     "gzip, bzip2 - Compressed files",
     "brevikc -add -encode=uue save.zip *.txt"},
    {OPT_HEADER, HELP_CONFIGURABLE | HELP_ALSO_COMMAND,
     "Give a ZIP archive a comment, which is shown when it is opened. Without a value, the comment is asked "
     "for.",
     "<text> - The comment\n\n"
     "@<file> - A file that holds the comment",
     "brevikc -add -header=\"Monthly figures\" save.zip *.txt"},
    {OPT_MOVE, 0,
     "Delete the files that were added, once the archive has been written safely, and has arrived wherever it is "
     "mailed or uploaded.",
     "", "brevikc -add -move save.zip *.log"},
    {OPT_NOARCHIVEEXTENSION, HELP_CONFIGURABLE,
     "Use the archive's name as it is typed, without adding an extension such as .zip.", "",
     "brevikc -add -noarchiveextension save *.txt"},
    {OPT_NOFIX, HELP_CONFIGURABLE, "Do not offer to repair a damaged archive.", "", "brevikc -extract -nofix save.zip"},
    {OPT_OVERWRITE, HELP_CONFIGURABLE,
     "Decide what happens to an existing file when extracting, or to an existing archive with ArchiveEach. "
     "Without a value, it is overwritten.",
     "prompt (default) - Ask each time\n\n"
     "all - Overwrite it\n\n"
     "never - Keep it\n\n"
     "increment - Give the new file a numbered name",
     "brevikc -extract -overwrite=never save.zip"},
    {OPT_PREVIEW, 0, "Show what the command would do, and how large the archive would be, without changing anything.",
     "", "brevikc -add -preview save.zip *.txt"},
    {OPT_SHRED, HELP_CONFIGURABLE,
     "Overwrite temporary and moved files before they are deleted. Without a value, the nsa method is used.",
     "none (default) - Only delete them\n\n"
     "random - Overwrite once with random data\n\n"
     "dod5220, nsa - Overwrite several times, by the standard of that name",
     "brevikc -add -move -shred=dod5220 save.zip *.log"},
    {OPT_SPAN, HELP_CONFIGURABLE,
     "Split a ZIP archive into pieces, or span it across removable disks. Separate values by commas.",
     "<size> - The size of a piece, at least 64K and less than 4G\n\n"
     "360, 720, 1.2, 1.44, 2.88, 95.7, 650, 700 - The size of the medium of that name\n\n"
     "force - Span even if the disk does not seem removable\n\n"
     "format, quick, wipe, none - How each disk is prepared",
     "brevikc -add -span=100M save.zip \"*\""},
    {OPT_STREAM, HELP_CONFIGURABLE,
     "Read named pipes, sockets and devices as data, and use them as the archive, instead of storing them as "
     "special files.",
     "", "brevikc -add -stream -filetype=pipe save.zip feed.pipe"},
    {OPT_SUBSTITUTION, HELP_CONFIGURABLE,
     "Replace tokens in the names of the archive, the destination and the log files.",
     "{yyyy}, {yy}, {mm}, {m}, {dd}, {d} - Year, month and day\n\n"
     "{HH}, {H}, {hh}, {h}, {ampm} - The hour, on the 24-hour or the 12-hour clock\n\n"
     "{MM}, {M}, {SS}, {S} - Minute and second\n\n"
     "{id} - The value of JobID\n\n"
     "{archivename}, {archiveext}, {archivepath} - Parts of the archive's name, when extracting",
     "brevikc -add -substitution \"save-{yyyy}{mm}{dd}.zip\" *.txt"},
    {OPT_TEMP, HELP_CONFIGURABLE, "Choose where temporary files are kept.", "<directory> - An existing directory",
     "brevikc -add -temp=/var/tmp save.zip *.txt"},
    {OPT_VOLUME, HELP_UNLISTED, "This option is no longer available.", "", ""},

    // Names and attributes.
    {OPT_ALTSTREAM, HELP_CONFIGURABLE,
     "Add and extract the alternate data streams of files. Without a value, native is meant.",
     "none - Leave them out\n\n"
     "native - Only where the file system has such streams\n\n"
     "all - Everywhere, as files of their own if need be",
     "brevikc -extract -altstream=all save.zip"},
    {OPT_ASCII, HELP_CONFIGURABLE,
     "Treat files as text, whatever they hold. Without a value, you are asked about each file.",
     "<pattern> - The files that are text\n\n"
     "@<file> - A file with one pattern on each line",
     "brevikc -add -ascii=\"*.csv\" save.zip \"*\""},
    {OPT_BINARY, HELP_CONFIGURABLE,
     "Treat files as binary data, whose line ends are never translated. Without a value, you are asked about "
     "each file.",
     "<pattern> - The files that are binary\n\n"
     "@<file> - A file with one pattern on each line",
     "brevikc -add -binary=\"*.dat\" save.zip \"*\""},
    {OPT_ID, HELP_CONFIGURABLE,
     "Restore the stored owners of files when extracting. Without a value, both owner and group are restored.",
     "userid, groupid - The owner, the group\n\n"
     "all, none - Both, neither",
     "brevikc -extract -id=groupid save.zip"},
    {OPT_LINKS, HELP_CONFIGURABLE,
     "Choose the links that are followed, so that the file is stored instead of the link.",
     "slink, hlink - Symbolic links, hard links. With a leading \"-\" they are not followed\n\n"
     "all, none - Both kinds, neither",
     "brevikc -add -filetype=slink -links=slink save.zip \"*\""},
    {OPT_LOWERCASE, HELP_CONFIGURABLE, "Change file names to lower case.",
     "archive (default) - The names within the archive\n\n"
     "full - The destination path too\n\n"
     "disable - No names",
     "brevikc -extract -lowercase save.zip"},
    {OPT_MASK, HELP_CONFIGURABLE, "Take permissions away from the files that are added or extracted.",
     "<mode> - The permissions to remove, in octal", "brevikc -extract -mask=077 save.zip"},
    {OPT_NOEXTENDED, HELP_CONFIGURABLE,
     "Neither store nor restore extended attributes, such as owners and exact times.", "",
     "brevikc -add -noextended save.zip *.txt"},
    {OPT_OWNER, HELP_CONFIGURABLE, "Give the files that are added or extracted another owner.",
     "<user>:<group> - Names or numbers. Either may be left out", "brevikc -add -owner=0:0 save.zip *.txt"},
    {OPT_PATH, HELP_CONFIGURABLE,
     "Store the path of each file that is added. To include subdirectories as well, use Directories.",
     "current (default) - Paths from the current directory\n\n"
     "root, full - Paths from the root directory\n\n"
     "specify - Paths as they are typed\n\n"
     "none - No paths",
     "brevikc -add -path=full save.zip docs/readme.txt"},
    {OPT_PERMISSION, HELP_CONFIGURABLE,
     "Restore the set-user-id, set-group-id and sticky bits when extracting, which are otherwise dropped.",
     "<mode> - Permissions to add to every file, in octal", "brevikc -extract -permission=444 save.zip"},
    {OPT_RENAME, 0, "Change the names of files as they are added or extracted. Several rules apply in turn.",
     "/<pattern>/<replacement>/ - The pattern is an extended regular expression. An i after the last slash "
     "ignores case\n\n"
     "@<file> - A file with one rule on each line",
     "brevikc -extract -rename=/draft/final/ save.zip"},
    {OPT_SHORTNAME, HELP_CONFIGURABLE, "Store names in the 8.3 form of old file systems.",
     "dos (default) - Shorten names and number them\n\n"
     "os2 - Cut names off\n\n"
     "none - Keep long names",
     "brevikc -add -shortname save.zip *.txt"},
    {OPT_TIMES, HELP_CONFIGURABLE,
     "Choose the file times that are restored. Separate values by commas. A leading \"-\" leaves a time out.",
     "access, modify, create - The time of that event\n\n"
     "all, none - Every time, no time",
     "brevikc -extract -times=none,modify save.zip"},
    {OPT_TRANSLATE, HELP_CONFIGURABLE,
     "Translate the line ends of text files. Without a value, those of this system are used.",
     "unix - Line feed\n\n"
     "dos, windows, os2 - Carriage return and line feed\n\n"
     "mac - Carriage return\n\n"
     "ebcdic - EBCDIC, optionally followed by \",nl\", \",lf\", \",crlf\", \",lfcr\" or \",crnl\"\n\n"
     "remove - No line ends\n\n"
     "none (default) - Leave them as they are",
     "brevikc -extract -translate=unix save.zip"},
    {OPT_UPPERCASE, HELP_UNLISTED, "Change file names to upper case.",
     "archive (default) - The names within the archive\n\n"
     "full - The destination path too\n\n"
     "disable - No names",
     "brevikc -extract -uppercase save.zip"},
    {OPT_USEPGPNAME, HELP_CONFIGURABLE,
     "Extract an OpenPGP message under the name stored in it, instead of one made from the name of its file.", "",
     "brevikc -extract -usepgpname report.pgp"},
    {OPT_UTF8, HELP_CONFIGURABLE, "Store names and comments in UTF-8, so that they read the same in every locale.", "",
     "brevikc -add -utf8 save.zip *.txt"},

    // Encryption.
    {OPT_CD, HELP_CONFIGURABLE,
     "Encrypt the central directory of a ZIP archive too, which hides the names of its files. Needs strong "
     "encryption.",
     "encrypt (default) - Encrypt it\n\n"
     "normal - Leave it readable",
     "brevikc -add -cd=encrypt -passphrase -cryptalgorithm=aes save.zip *.txt"},
    {OPT_CRYPTALGORITHM, HELP_CONFIGURABLE,
     "Choose the encryption algorithm. ListCryptAlgorithms shows those that are available.",
     "aes (default) - AES, optionally followed by \",128\", \",192\" or \",256\" bits\n\n"
     "ae2 - AES in the AE-2 format, which most other ZIP programs read\n\n"
     "3des - Triple DES\n\n"
     "traditional - The original ZIP cipher, which is weak\n\n"
     "cast, idea - For OpenPGP only",
     "brevikc -add -cryptalgorithm=aes,256 -passphrase save.zip *.txt"},
    {OPT_CRYPTOPTIONS, HELP_CONFIGURABLE,
     "Keep encryption for recipients readable with older equipment. A leading \"-\" turns a value off.",
     "smartcard (default) - For keys on smart cards\n\n"
     "win2000 (default) - For systems that cannot unwrap AES keys",
     "brevikc -add -cryptoptions=-win2000 -recipient=alice@example.com save.zip *.txt"},
    {OPT_FIPSMODE, HELP_CONFIGURABLE,
     "Use only the algorithms that FIPS 140 approves. Without a value, the mode is enabled.",
     "enabled - Refuse all other algorithms\n\n"
     "disabled - Allow every algorithm",
     "brevikc -add -fipsmode -passphrase save.zip *.txt"},
    {OPT_NOSMARTCARD, HELP_CONFIGURABLE | HELP_UNLISTED,
     "This option is deprecated. Please use -cryptoptions=-smartcard instead.", "", ""},
    {OPT_PASSWORD, HELP_CONFIGURABLE,
     "Encrypt or decrypt with a passphrase. Without a value it is asked for, which keeps it out of the list of"
     " processes. Add CryptAlgorithm for strong encryption.",
     "<passphrase> - At most 260 bytes. To encrypt, at least 8 characters, or the minimum of the encryption profile"
     " or the policy: a shorter one is asked for again\n\n"
     "@<file> - A file whose last line is the passphrase",
     "brevikc -add -passphrase -cryptalgorithm=aes save.zip *.txt\n\n"
     "brevikc -extract -passphrase=@secret.txt save.zip"},
    {OPT_RECIPIENT, HELP_CONFIGURABLE,
     "Encrypt for the holder of a certificate or OpenPGP key. Give the option once for each recipient.",
     "<name> - A name or mail address in a certificate\n\n"
     "#<file> - A certificate file\n\n"
     "group=<name> - A group of recipients\n\n"
     "@<file> - A file with one recipient on each line",
     "brevikc -add -recipient=alice@example.com save.zip *.txt"},
    {OPT_VERIFYRECIPIENT, 0, "Require that an archive is encrypted for a given recipient.",
     "<name> - A name or mail address in a certificate\n\n"
     "#<file> - A certificate file\n\n"
     "<digits> - A public-key hash or an OpenPGP key id, in hexadecimal",
     "brevikc -verifyencryption=recipient -verifyrecipient=alice@example.com save.zip"},

    // Signatures.
    {OPT_AUTHENTICATE, HELP_CONFIGURABLE,
     "Refuse an archive that has no valid signature. A signer that is not trusted (W40) or revoked (W42) only gives "
     "a warning, and the data are extracted; -error=40,42 makes that a refusal, which keeps no file of such a signer.",
     "", "brevikc -extract -authenticate save.zip"},
    {OPT_AUTHENTICITY, HELP_UNLISTED,
     "This option is no longer available. Please use digital signatures, through the CERTIFICATES and SIGN "
     "options instead.",
     "", ""},
    {OPT_CERTIFICATE, HELP_CONFIGURABLE, "Sign with a certificate or OpenPGP key of your own.",
     "<name> - A name or mail address that ListCertificates shows\n\n"
     "#<file> - A certificate file, whose private key is in it or in the KeyFile",
     "brevikc -add -certificate=alice@example.com save.zip *.txt"},
    {OPT_HASH, HELP_CONFIGURABLE,
     "Choose the hash algorithm of signatures. Without this option, or without a value, sha1 is used.",
     "sha256, sha384, sha512 - The SHA-2 algorithms\n\n"
     "sha1, md5 - Weak algorithms, for old programs",
     "brevikc -add -certificate=alice@example.com -hash=sha256 save.zip *.txt"},
    {OPT_SIGN, HELP_CONFIGURABLE | HELP_ALSO_COMMAND,
     "Choose what is signed with the Certificate. Without a command, sign an existing archive.",
     "files (default) - Each file\n\n"
     "cd (default) - The central directory\n\n"
     "timestamp - Also get a time-stamp from the TS server\n\n"
     "all, none - Everything, nothing",
     "brevikc -sign=files,cd -certificate=alice@example.com save.zip"},
    {OPT_TS, HELP_CONFIGURABLE, "Name the time-stamp authority that -sign=timestamp asks.",
     "<url> - Its address, optionally with <user>:<password>@ before the host",
     "brevikc -sign=all -ts=http://tsa.example.com/ -certificate=alice@example.com save.zip"},
    {OPT_VERIFYSIGNER, HELP_CONFIGURABLE,
     "Refuse an archive unless it has a valid signature by a given signer: of a ZIP archive, that of its central "
     "directory (E86). Give the option once for each signer that you accept. A file whose own signature fails is "
     "still extracted, with W39; -authenticate or -error=39 refuses it as well.",
     "<name> - A name or mail address in a certificate\n\n"
     "#<file> - A certificate file\n\n"
     "@<file> - A file with one signer on each line",
     "brevikc -extract -verifysigner=alice@example.com save.zip"},

    // Certificates and keys.
    {OPT_CRL, HELP_CONFIGURABLE,
     "Check whether certificates have been revoked; without this option no revocation is checked at all. "
     "Separate values by commas. A leading \"-\" turns a check off.",
     "static (default) - Against the revocation lists in the stores\n\n"
     "ocsp - Also by asking the issuer's responder\n\n"
     "all, none - Both checks, neither",
     "brevikc -test -crl=all save.zip"},
    {OPT_GROUPDESC, 0, "Describe the group of recipients that GroupAdd creates or changes.", "<text> - The description",
     "brevikc -groupadd=sales,alice@example.com -groupdesc=\"Sales team\""},
    {OPT_GROUPFILE, HELP_CONFIGURABLE, "Keep the groups of recipients in another file than group.xml.",
     "<file> - The group file", "brevikc -grouplist -groupfile=team.xml"},
    {OPT_KEYFILE, 0, "Name the file that holds the private key for -certificate=#<file>.",
     "<file> - A private key in PEM or DER form",
     "brevikc -add -certificate=#alice.pem -keyfile=alice.key save.zip *.txt"},
    {OPT_KEYPASSPHRASE, HELP_CONFIGURABLE, "Give the passphrase of your private key, so that it is not asked for.",
     "<passphrase> - The passphrase\n\n"
     "@<file> - A file whose last line is the passphrase",
     "brevikc -extract -keypassphrase=@secret.txt save.zip"},
    {OPT_KEYSERVER, HELP_CONFIGURABLE, "Look for the OpenPGP keys of recipients on a key server.",
     "http://<server>:<port>, https://<server>:<port> - A web key server. The port may be left out\n\n"
     "<user>:<password>@<server>:<port>/<base> - An LDAP key server",
     "brevikc -add -keyserver=https://keys.example.com -recipient=alice@example.com report.pgp report.txt"},
    {OPT_LDAP, HELP_CONFIGURABLE, "Look for the certificates of recipients in an LDAP directory.",
     "<user>:<password>@<server>:<port>,<options>/<base> - Only the server or the base is needed. The options "
     "are ssl, gss and -referrals",
     "brevikc -add -ldap=ldap.example.com/dc=example,dc=com -recipient=alice@example.com save.zip *.txt"},
    {OPT_PGPPUBLICKEY, 0, "Use another OpenPGP public key ring than your own.", "<file> - The key ring",
     "brevikc -add -pgppublickey=pubring.gpg -recipient=alice@example.com report.pgp report.txt"},
    {OPT_PGPSECRETKEY, 0, "Use another OpenPGP secret key ring than your own.", "<file> - The key ring",
     "brevikc -extract -pgpsecretkey=secring.gpg report.pgp"},
    {OPT_PKCS11, HELP_CONFIGURABLE,
     "Also use the certificates on the smart cards and tokens whose providers pkcs11.cfg names.", "",
     "brevikc -listcertificates -pkcs11"},
    {OPT_STRICT, HELP_CONFIGURABLE,
     "Use only the certificates that pass strict checks. Separate values by commas. A leading \"-\" turns a "
     "check off.",
     "keyusage - The key must be meant for this use\n\n"
     "timevalid - The certificate must be valid now\n\n"
     "timenesting - Its validity must lie within its issuer's\n\n"
     "all, none - Every check, no check",
     "brevikc -add -strict=all -recipient=alice@example.com save.zip *.txt"},

    // Self-extractors.
    {OPT_NAMESFX, 0, "Name the self-extractor that is made from an existing archive.", "<name> - The file to create",
     "brevikc -sfx -namesfx=install save.zip"},
    {OPT_RUNAFTER, HELP_CONFIGURABLE, "Have the self-extractor run a command when it has finished.",
     "<command> - The command line", "brevikc -add -sfx -runafter=./setup.sh install \"*\""},
    {OPT_SFX, HELP_CONFIGURABLE | HELP_ALSO_COMMAND,
     "Create an archive that extracts itself when it is run. Without a command, make one from an existing "
     "archive.",
     "native (default) - For this system\n\n"
     "<type> - One of those that ListSfxTypes shows",
     "brevikc -add -sfx install *.txt"},
    {OPT_SFXDESTINATION, HELP_CONFIGURABLE, "Choose where the self-extractor puts its files.",
     "<directory> - The destination", "brevikc -add -sfx -sfxdestination=/opt/app install \"*\""},
    {OPT_SFXDIRECTORIES, HELP_CONFIGURABLE, "Have the self-extractor recreate the stored paths.", "",
     "brevikc -add -sfx -sfxdirectories -directories install \"*\""},
    {OPT_SFXLOGFILE, HELP_CONFIGURABLE, "Have the self-extractor write a log file.", "",
     "brevikc -add -sfx -sfxlogfile install \"*\""},
    {OPT_SFXOVERWRITE, HELP_CONFIGURABLE, "Decide what the self-extractor does about existing files.",
     "prompt (default) - Ask each time\n\n"
     "always - Overwrite them\n\n"
     "never - Keep them\n\n"
     "freshen - Replace older files, and extract no others\n\n"
     "update - Replace older files, and extract missing ones",
     "brevikc -add -sfx -sfxoverwrite=update install \"*\""},
    {OPT_SFXTITLE, HELP_CONFIGURABLE, "Give the self-extractor a title, where its type shows one.",
     "<text> - The title", "brevikc -add -sfx -sfxtitle=\"Monthly figures\" install \"*\""},
    {OPT_SFXUITYPE, HELP_CONFIGURABLE, "Choose how much the self-extractor asks, where its type has a choice.",
     "autosfx - Nothing\n\n"
     "easysfx (default) - Only the destination\n\n"
     "regularsfx - Every setting",
     "brevikc -add -sfx -sfxuitype=autosfx install \"*\""},

    // Delivery.
    {OPT_FTP, HELP_CONFIGURABLE | HELP_ALSO_COMMAND,
     "Upload the archive by FTP. Without a value, the configured server is used. Without a command, upload an "
     "existing archive.",
     "<user>:<password>:<account>@<server>/<path> - Only the server is needed",
     "brevikc -add -ftp=alice:secret@ftp.example.com/incoming save.zip *.txt"},
    {OPT_MAILBCC, HELP_CONFIGURABLE, "Send a copy of the mail that the other addressees do not see.",
     "<address> - A mail address\n\n"
     "@<file> - A file with one address on each line",
     "brevikc -mailto=bob@example.com -mailbcc=audit@example.com save.zip"},
    {OPT_MAILBODY, HELP_CONFIGURABLE, "Give the text of the mail.",
     "<text> - The text\n\n"
     "@<file> - A file that holds the text",
     "brevikc -mailto=bob@example.com -mailbody=@letter.txt save.zip"},
    {OPT_MAILCC, HELP_CONFIGURABLE, "Send a copy of the mail.",
     "<address> - A mail address\n\n"
     "@<file> - A file with one address on each line",
     "brevikc -mailto=bob@example.com -mailcc=carol@example.com save.zip"},
    {OPT_MAILFROM, HELP_CONFIGURABLE, "Name the sender of the mail, which MailTo needs.", "<address> - A mail address",
     "brevikc -config -mailfrom=alice@example.com"},
    {OPT_MAILOPTIONS, HELP_CONFIGURABLE,
     "Choose how the mail is sent. Separate values by commas. A leading \"-\" turns a value off.",
     "each - Send each addressee a mail of their own\n\n"
     "instructions - Attach instructions for opening the archive\n\n"
     "undisclosed - Hide the addressees from each other\n\n"
     "all, none (default) - All of these, none",
     "brevikc -mailto=@team.txt -mailoptions=undisclosed save.zip"},
    {OPT_MAILREPLYTO, HELP_CONFIGURABLE, "Ask for replies to go to another address than the sender's.",
     "<address> - A mail address", "brevikc -mailto=bob@example.com -mailreplyto=help@example.com save.zip"},
    {OPT_MAILSERVER, HELP_CONFIGURABLE, "Name the SMTP server, which MailTo needs.",
     "<user>:<password>@<server>:<port> - Only the server is needed; the port is 25 unless given. The password is "
     "sent only over TLS, which the server must offer (STARTTLS) with a certificate that the system trusts",
     "brevikc -config -mailserver=mail.example.com"},
    {OPT_MAILSUBJECT, HELP_CONFIGURABLE, "Give the subject of the mail.",
     "<text> - The subject\n\n"
     "@<file> - A file that holds the subject",
     "brevikc -mailto=bob@example.com -mailsubject=\"Monthly figures\" save.zip"},
    {OPT_MAILTO, HELP_CONFIGURABLE | HELP_ALSO_COMMAND,
     "Mail the archive as an attachment, which needs MailFrom and MailServer too. Without a command, mail an "
     "existing archive.",
     "<address> - A mail address\n\n"
     "@<file> - A file with one address on each line\n\n"
     "recipients - Those for whom the archive is encrypted",
     "brevikc -add -mailto=bob@example.com -mailfrom=alice@example.com -mailserver=mail.example.com save.zip "
     "*.txt"},
    {OPT_MOVEARCHIVE, HELP_CONFIGURABLE, "Delete the archive once it has been mailed, uploaded or encoded.", "",
     "brevikc -add -ftp=ftp.example.com -movearchive save.zip *.txt"},
    {OPT_SFTP, HELP_CONFIGURABLE | HELP_ALSO_COMMAND,
     "Upload the archive by SFTP. Without a value, the configured server is used. Without a command, upload an"
     " existing archive.",
     "<user>:<password>@<server>/<path> - Only the server is needed",
     "brevikc -add -sftp=alice:secret@sftp.example.com/incoming save.zip *.txt"},

    // Output and logging.
    {OPT_ELAPSED, HELP_CONFIGURABLE | HELP_UNLISTED, "Display how long the command took.", "",
     "brevikc -add -elapsed save.zip *.txt"},
    {OPT_ERROR, HELP_CONFIGURABLE,
     "Treat warnings as errors, which end the run with status 73. Without a value, every warning is one.",
     "<number>,... - The numbers that follow the W of these warnings. A leading \"-\" takes a number out\n\n"
     "all, none (default) - Every warning, no warning",
     "brevikc -extract -error=4,39 save.zip"},
    {OPT_IGNOREWARNINGS, HELP_CONFIGURABLE,
     "Keep warnings from setting the exit status to 1. Without a value, this holds for every warning.",
     "<number>,... - The numbers that follow the W of these warnings. A leading \"-\" takes a number out\n\n"
     "all, none (default) - Every warning, no warning",
     "brevikc -add -ignorewarnings=8 save.zip \"*\""},
    {OPT_JOBID, 0, "Mark the system-log entries and SNMP traps of this run.", "<text> - The identifier",
     "brevikc -add -jobid=nightly -log=syslog save.zip *.txt"},
    {OPT_LOCALE, HELP_CONFIGURABLE, "Choose how dates and times are displayed.",
     "enable (default) - As your locale writes them\n\n"
     "disable - In the same form everywhere",
     "brevikc -view -locale=disable save.zip"},
    {OPT_LOG, HELP_CONFIGURABLE, "Choose where normal output goes. Separate values by commas.",
     "stdout (default), stderr, none - A standard stream, or neither\n\n"
     "<file> - A log file instead, which is emptied first\n\n"
     "syslog - The system log as well\n\n"
     "snmp - The SnmpTrapHost as well",
     "brevikc -add -log=run.log,syslog save.zip *.txt"},
    {OPT_LOGERROR, HELP_CONFIGURABLE, "Choose where errors and warnings go. Separate values by commas.",
     "stderr (default), stdout, none - A standard stream, or neither\n\n"
     "<file> - A log file instead, which may be that of Log\n\n"
     "syslog - The system log as well\n\n"
     "snmp - The SnmpTrapHost as well",
     "brevikc -add -logerror=errors.log,syslog save.zip *.txt"},
    {OPT_LOGOPTIONS, HELP_CONFIGURABLE,
     "Log more about the run. Separate values by commas. A leading \"-\" turns a value off.",
     "start - The command line, without its secrets, to the system log and the SnmpTrapHost\n\n"
     "stop - The exit status, to the same places\n\n"
     "security - How each file is encrypted and signed\n\n"
     "all, none (default) - All of these, none",
     "brevikc -add -logoptions=start,stop save.zip *.txt"},
    {OPT_MORE, HELP_CONFIGURABLE, "Pause after each screen of output.",
     "<number> - The lines of a screen, 5 to 500, instead of the terminal's height", "brevikc -view -more save.zip"},
    {OPT_SILENT, HELP_CONFIGURABLE,
     "Suppress output and questions. Without a value, everything is suppressed. Separate values by commas. A "
     "leading \"-\" shows that output again.",
     "banner - The product name\n\n"
     "progress - Running percentages\n\n"
     "copy, transfer - Lines for unchanged files and the trace of an upload, both suppressed by default\n\n"
     "fileheader - The names between files that Console displays\n\n"
     "normal - All of the above and the lines for files\n\n"
     "error - Errors and warnings\n\n"
     "output - All output\n\n"
     "input - Questions, each of which then ends the run with error 72\n\n"
     "all, none - Everything, nothing",
     "brevikc -add -silent=banner,progress save.zip *.txt"},
    {OPT_SNMPTRAPHOST, HELP_CONFIGURABLE,
     "Name the manager that receives SNMP traps. Log, LogError and LogOptions say what is sent.",
     "<community>@<host>:<port> - Only the host is needed. The usual port is 162",
     "brevikc -add -snmptraphost=public@monitor.example.com -logerror=snmp save.zip *.txt"},
    {OPT_SORT, HELP_CONFIGURABLE, "Choose the order of the files. A leading \"-\" reverses it.",
     "name, extension, date, size, ratio, crc, comment - By that property\n\n"
     "natural - As they are stored\n\n"
     "none (default) - Not sorted",
     "brevikc -view -sort=-size save.zip"},
    {OPT_WARNING, HELP_CONFIGURABLE, "Pause after warnings. Without a value, every warning pauses.",
     "<number>,... - The numbers that follow the W of these warnings. A leading \"-\" takes a number out\n\n"
     "all, none (default) - Every warning, no warning",
     "brevikc -extract -warning save.zip"},

    // The run.
    {OPT_ALTCONFIG, 0, "Take the default values from another configuration file than brevikc.xml.",
     "<file> - The configuration file", "brevikc -add -altconfig=nightly.xml save.zip *.txt"},
    {OPT_AVARGS, HELP_CONFIGURABLE, "Give the arguments of the AVScan program.",
     "<arguments> - In them, %e stands for the file or directory to scan",
     "brevikc -config -avargs=\"--recursive %e\""},
    {OPT_AVSCAN, HELP_CONFIGURABLE,
     "Have an anti-virus program scan the files that are added or extracted. Without a value, the configured "
     "program is used.",
     "<program> - The scanner", "brevikc -extract -avscan=/usr/local/bin/scan -avargs=%e save.zip"},
    {OPT_LISTCHAR, HELP_CONFIGURABLE, "Mark list files with another character than @.", "<character> - The character",
     "brevikc -add -listchar=+ save.zip +names.txt"},
    {OPT_OPTIONCHAR, HELP_CONFIGURABLE, "Begin commands and options with another character than the hyphen.",
     "<character> - The character", "brevikc -optionchar=+ +view save.zip"},
    {OPT_PRIORITY, HELP_CONFIGURABLE, "Lower the priority of the process, so that other work goes first.",
     "<number> - 0 to 39, which is added to the nice value", "brevikc -add -priority=10 save.zip *.txt"},
    {OPT_TIMEOUT, HELP_CONFIGURABLE,
     "Limit how long to wait for data on a socket or a device, and for another run that holds the archive.",
     "<number> - Seconds, 30 by default, 0 for ever; another run is waited for without a limit unless one is given or "
     "stored",
     "brevikc -extract -stream -timeout=60 /dev/tape"},
};

} // namespace

// Gives access to the table without copying it. The array has static storage duration, so the
// span, its rows and the literals they point to stay valid until the program ends, and a caller
// may keep them but must not free them. The elements are const, so concurrent readers need no
// lock. Rows come in table order, commands first and then options by topic. HELP_UNLISTED rows
// such as OPT_VOLUME are included too, so a caller that wants to hide them has to test the flag
// itself.
std::span<const HelpEntry> getHelpEntries()
{
    // The array converts to a span that takes its length from the array type, so a new row is
    // picked up without a count to update. This works only while kEntries is a real array: a plain
    // pointer would carry no length, and the conversion would not compile.
    return kEntries;
}

// Returns the usage summary for the pgp style of command line, which is written with short
// switches such as -e and -s and has no rows in the table. The result points to a string literal,
// so it is never null, remains valid for the whole run, and must be neither modified nor freed by
// the caller.
const char* getPGPUsage()
{
    // The pieces join into one string at compile time, so each line needs its own \n; without it,
    // the next line of text would run on directly. Every task is a heading followed by a command
    // indented by three spaces, and square brackets mark the parts that may be left out. Switches
    // combine in one word: -es signs and encrypts, and -ea encrypts with ASCII output. The text
    // already ends in a newline, so a caller that adds another prints an empty line after it.
    return "Usage summary: \n\n"
           "To encrypt a file for one or more recipients:\n"
           "   pgp -e file recipient [other recipients]\n"
           "To sign a file with your secret key:\n"
           "   pgp -s file [-u your_userid]\n"
           "To sign a file and then encrypt it:\n"
           "   pgp -es file recipient [other recipients] [-u your_userid]\n"
           "To encrypt a file with a pass phrase only:\n"
           "   pgp -c file\n"
           "To decrypt a file, or to check its signature:\n"
           "   pgp file [-o output_file]\n"
           "To get ASCII output that can be mailed, add -a:\n"
           "   pgp -ea file recipient\n";
}
