#pragma once

// What the command line and the configuration have asked for, as plain values, grouped by topic. The initial values
// are the built-in defaults. Settings that the engine reads, or that only a configuration file needs, are not here but
// in the option data (see ZipOptions).

#include "BREVIKC/options/OptionIds.h"
#include "BREVIKC/options/RegExReplaceList.h"
#include "BREVIKC/options/SettingValues.h"
#include "BREVIKC/options/VXDateText.h"

#include <Arcavel/VXCertificateStore.h>
#include <Arcavel/VXItemFilter.h>
#include <Arcavel/VXItemOptions.h>
#include <Arcavel/VXOptionIds.h>
#include <Arcavel/VXPolicyData.h>
#include <Arcavel/VXZipSfx.h>

#include <string>
#include <vector>

/// The command and the values that only one command takes.
struct CommandSettings {
    OptionId command = CMD_NONE;
    OptionId helpOption = CMD_NONE; ///< What Help is asked about.
    VXUINT32 listCertificateFlags = VX_STORE_ALL_MY;
    VXUINT32 versionPart = VERSION_PART_MAJOR;
    VXUINT32 digestAlgorithm = DIGEST_ALL;
    VXUINT32 verifyEncryptionMode = 0; ///< VerifyEncryptionKind bits.
    VXString fixArchiveName;
    VXString printDevice;
    VXString listFileName;
    std::string groupCommandText;
    VXString groupDescription;
};

/// The archive, and what is done to it as a whole.
struct ArchiveSettings {
    VXString archiveName;
    VX_ARCHIVE_TYPE archiveType = VX_ARCHIVE_TYPE_ZIP;
    VXString extractDestination;
    VXString archiveEachDestination; ///< Empty, or a full path that ends in "/".
    VXString subOptionFileText;      ///< The archive comment that Header gives.
    VX_OVERWRITE overwriteMode = VX_OVERWRITE_PROMPT;
    VX_OVERWRITE overwriteMode2 = VX_OVERWRITE_INCREMENT; ///< For the archives that ArchiveEach makes.
    VXUINT32 commentMask = 0;                             ///< CommentKind bits.
    VXUINT32 embeddedTypes = 0;                           ///< Bit n: embedded archives of type n are extracted,
    VXUINT32 embeddedTypes2 = 0;                          ///< or are not.
    VXUINT32 altStreamMode = VX_ALT_STREAM_MODE_NONE;     ///< When extracting.
    bool altStream = false;                               ///< When adding.
    bool algStream = false;
    bool archiveEach = false;
    bool archiveExtension = true; ///< A name without extension gets that of the archive type.
    bool autoFix = true;
    bool embedded = false;
    bool encode = false;
    bool header = false;
    bool headerFlag = false; ///< The archive that is added to existed before.
    bool move = false;
    bool moveArchive = false;
    bool itemSetupFlag = false; ///< Added files lose their archive attribute.
    bool stdinData = false;     ///< EBS and PGP syntaxes: the data comes from standard input,
    bool stdoutData = false;    ///< and the result goes to standard output.
};

/// Which files and items a command works on.
struct SelectionSettings {
    std::vector<VXString> fileSpecs;
    VXItemFilterPtr filter = vxCreateItemFilter();
    VXUINT32 filterFlags = 0; ///< The usage bits of the limits that a negated option has lifted.
    VXUINT32 fileTypes = VX_FILE_TYPE_REGULAR;
    bool textModeGiven = false;
};

/// How names and attributes are stored and restored.
struct ItemSettings {
    VX_PATH_STORE pathMode = VX_PATH_STORE_NONE;
    VX_EOL eol = VX_EOL_NONE;
    VXUINT32 attributeMask = VXUINT32_MAX;       ///< When adding.
    VXUINT32 permissionMask = ~kSpecialModeBits; ///< When extracting.
    VXUINT32 permissionAdd = 0;
    VXUINT32 ownerUid = 0;
    VXUINT32 ownerGid = 0;
    bool ownerUidGiven = false;
    bool ownerGidGiven = false;
    RegExReplaceList renameRules;
};

/// Passphrases and certificates. The passphrases are bytes in the local code page, without a terminator.
struct SecuritySettings {
    VXSimpleSecureBuffer password;
    VXSimpleSecureBuffer keyPassphrase;
    bool passwordGiven = false;  ///< Without a value: the passphrase is to be asked for.
    VXUINT32 cryptAlgorithm = 0; ///< As configured, whatever the command line says.
    bool fipsFlag = false;       ///< FIPS 140 mode is in force.

    VXCertificateStorePtr recipientStore;    ///< Empty until there is a recipient.
    VXCertificateStorePtr verifySignerStore; ///< Empty unless VerifySigner asks for a signer.
    std::vector<VXBuffer> verifyRecipientKeys;
    bool verifyRecipients = false; ///< VerifyRecipient has named at least one key.
    VXString signerName;           ///< The file of the signer's certificate.
    VXString keyFile;
    bool signerReported = false; ///< The user has been told that the signer cannot be used.
    bool signerRefused = false;  ///< The signer was found, and refused for its time, revocation or strict checks.
    VXString pgpPublicKeyRing;
    VXString pgpSecretKeyRing;
};

/// A server that the archive is uploaded to, as its option named it.
struct TransferTarget {
    bool sftp = false; ///< By SFTP and not by FTP.
    VXString server;   ///< With its port, when one was given.
    VXString user;
    VXString password;
    VXString account;
    VXString remotePath;
};

/// Where the finished archive is sent. Texts are in the local code page.
struct DeliverySettings {
    std::vector<std::string> mailToList;
    std::vector<std::string> mailCcList;
    std::vector<std::string> mailBccList;
    std::string mailSubject; ///< Empty when not given.
    std::string mailBody;
    bool mailArchive = false;   ///< The archive is to be mailed, and nothing that this needs is missing.
    bool transferGiven = false; ///< It is to be uploaded,
    bool sftp = false;          ///< by SFTP and not by FTP, as the last of those options says.
    /// Each server that the archive is uploaded to: the last that FTP named, then the last that SFTP named, in the
    /// order in which they were given.
    std::vector<TransferTarget> transfers;
};

struct SfxSettings {
    bool sfx = false;
    bool sfxLibraryWanted = false;
    VXString sfxName;
    VXPtr<VXZipSfxLibrary> sfxLibrary; ///< Empty when there is none, or no option has asked for it.
    VXPtr<VXZipSfxEngine> sfxEngine;
    VXPtr<VXZipSfxOptions> sfxOptions; ///< Made when the archive options are set up.
    bool sfxWholeWarned = false;       ///< The run has been told that its engine writes no volumes.
};

/// What the run shows, and how it goes about its work.
struct RunSettings {
    std::string programName; ///< As it was typed.
    char optionChar = '-';
    char listChar = '@';
    VXUINT32 displayMask = VX_DEFAULT_DISPLAY_MASK; ///< DisplayKind bits.
    /// Terminal input is off because standard input brings the archive, not because the user silenced it.
    bool inputHoldsArchive = false;
    VXString altConfigFile;
    /// The settings files that are there but could not be read when the settings were last loaded.
    std::vector<VXString> unreadableSettings;
    VXString logStdoutFile; ///< The full paths of the log files, once the console has opened them.
    VXString logStderrFile;
    std::string jobId;
    VXDateText dateText;
    VXUINT32 threadCount = 0; ///< The number of processors, unless MT gives another.
    VXUINT32 timeOutLoops = 3;
    VXUINT32 lastWarning = 0; ///< The last of the warnings that keep an archive from being sent, as shown after "W".
    bool multiThread = false;
    bool elapsed = false;
    bool preview = false;
    bool localeDates = true;
    bool printSettings = true;
    bool errorGiven = false;          ///< Every warning is an error.
    bool warningGiven = false;        ///< Every warning pauses.
    bool ignoreWarningsGiven = false; ///< No warning changes the exit status.
};

/// The administrator's policy.
struct PolicySettings {
    VXPtr<VXPolicyData> policy; ///< Empty when none is in force.
    VXUINT32 policyStatus = 0;  ///< 0 or a VX_POLICY_RESULT.
    VXUINT32 policyLockFlags = 0;
    VXUINT32 contingencyKeyCount = 0;
};
