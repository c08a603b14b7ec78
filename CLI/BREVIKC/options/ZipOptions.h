#pragma once

#include "BREVIKC/options/Settings.h"
#include "text/VXStringFormat.h"

#include <Arcavel/VXCLIOptionData.h>
#include <Arcavel/VXFileWipe.h>
#include <Arcavel/VXSession.h>

#include <bitset>
#include <memory>

class CertStoreMgr;
class RecipientGroups;

/// The ids of the settings of which ZIP archives and OpenPGP messages each have their own.
struct ProfileIds {
    VX_OPTION_ID algorithm;
    VX_OPTION_ID keyLength;
    VX_OPTION_ID encryptOptions;
    VX_OPTION_ID withPassphrase;
    VX_OPTION_ID toRecipients;
    VX_OPTION_ID recipients;
    VX_OPTION_ID signHash;
    VX_OPTION_ID signCertificate;
    VX_OPTION_ID verifySigners;
};

/// All the settings of one run: the plain values of Settings.h, which anyone may read and change, and the option data,
/// which holds what a configuration file can store. For the main thread only.
///
/// This class holds them and answers questions about them. The work is done elsewhere in this folder:
/// CommandLine.h fills it, Configuration.h loads and saves it, EngineSetup.h hands it to the engine.
class ZipOptions final : public virtual VXObject,
                         public CommandSettings,
                         public ArchiveSettings,
                         public SelectionSettings,
                         public ItemSettings,
                         public SecuritySettings,
                         public DeliverySettings,
                         public SfxSettings,
                         public RunSettings,
                         public PolicySettings {
public:
    /// The syntax of the command line.
    enum PARSE_MODE {
        PARSE_ZIP,
        PARSE_EBS,
        PARSE_PGP
    };

    /// Everything has its built-in default, the option data included.
    ZipOptions(VXSession* runSession, PARSE_MODE mode);
    ~ZipOptions() override;

    /// Answers for the option data.
    void* getInterface(VXUINT32 id) override { return optionData->getInterface(id); }

    const VXPtr<VXSession> session;
    const PARSE_MODE parseMode;
    /// Never empty, but replaced whenever the configuration is loaded.
    VXPtr<VXCLIOptionData> optionData;
    /// Both are made on first use; see CertificateLookup.h and GroupOptions.h.
    std::shared_ptr<CertStoreMgr> certStoreMgr;
    std::shared_ptr<RecipientGroups> groups;

    /// @name The command line
    /// @{
    bool isOptionSpecified(VXUINT32 id) const { return m_specified.test(id); }
    void setOptionSpecified(VXUINT32 id) { m_specified.set(id); }
    /// Whether the option was given in either form.
    bool isOptionMentioned(OptionId id) const { return isOptionSpecified(id) || isOptionSpecified(negated(id)); }

    bool isCommand(std::initializer_list<OptionId> commands) const;
    /// Whether the command works on an archive, changes it, or needs it to exist.
    bool isFileCommand() const;
    bool isModifyCommand() const;
    bool isReadCommand() const;

    /// What the Path option means for extracting, where keeping the paths is the default.
    bool extractsPaths() const { return isOptionSpecified(negated(OPT_PATH)) || pathMode != VX_PATH_STORE_NONE; }
    bool isPGP() const { return archiveType == VX_ARCHIVE_TYPE_OPENPGP; }
    /// Clears the bits of `clear`, then sets those of `set`.
    void setDisplayMask(VXUINT32 set, VXUINT32 clear) { displayMask = (displayMask & ~clear) | set; }
    /// Turns terminal input off, since standard input brings the archive.
    void giveInputToArchive()
    {
        inputHoldsArchive = inputHoldsArchive || (displayMask & DISPLAY_INPUT) != 0;
        setDisplayMask(0, DISPLAY_INPUT);
    }
    /// @}

    /// @name The option data, by VX_OPTION_ID
    /// @{
    /// Whether the setting reports VX_STATUS_ON, be it a number or a text.
    bool isOptOn(VXUINT32 id) const;
    VXUINT32 getOptInt32(VXUINT32 id) const;
    VXUINT64 getOptInt64(VXUINT32 id) const;
    /// Null while unset.
    VXCSTR getOptString(VXUINT32 id) const;
    std::vector<VXString> getOptStrings(VXUINT32 id) const;
    /// `T` must be exactly the type that the id names. May be null.
    template <class T>
    T* getOptObject(VXUINT32 id) const
    {
        void* object = nullptr;
        optionData->getObject(id, &object);
        return static_cast<T*>(object);
    }

    void setOptInt32(VXUINT32 id, VXUINT32 value) { optionData->setInt32(id, value); }
    void setOptString(VXUINT32 id, VXCSTR text) { optionData->setString(id, text); }
    /// For the settings that are on or off besides having a value.
    void switchOpt(VXUINT32 id, bool on) { optionData->setStatus(id, on ? VX_STATUS_ON : 0u, on ? 0u : VX_STATUS_ON); }
    void resetOpt(VXUINT32 id) { optionData->setStatus(id, VX_STATUS_DEFAULT, 0); }

    /// Those of the archive type.
    const ProfileIds& profileIds() const;
    bool isSigning() const { return isOptOn(VX_OPT_SIGN_METHODS) && getOptInt32(VX_OPT_SIGN_METHODS) != 0; }
    VX_FILE_WIPE getFileWipe() const { return static_cast<VX_FILE_WIPE>(getOptInt32(VX_OPT_FILE_WIPE)); }
    VXUINT32 getSort() const { return getOptInt32(VX_OPT_SORT); }
    /// @}

    /// @name The policy
    /// @{
    /// Whether a VX_LOCK is in force. For an OpenPGP archive, the lock of the OpenPGP twin counts too.
    bool isLocked(VX_LOCK lock) const;
    bool isLockedOff(VX_LOCK lock, VX_OPTION_ID id) const { return isLocked(lock) && !isOptOn(id); }
    /// Whether the policy has locked this one setting.
    bool isOptLocked(VX_OPTION_ID id) const;
    /// Empty when there are no contingency keys.
    VXCertificateStorePtr getContingencyKeyStore() const;
    /// @}

    /// @name Names and owners
    /// With substitution off, the tokens in names stay as they are.
    /// @{
    bool isSubstitution() const { return isOptOn(VX_OPT_SUBSTITUTION); }
    /// Makes the date and time tokens show the present moment.
    void initSubstitution();
    VXString substitute(VXString name, VXCSTR archivePath = nullptr) const;
    void adjustTargetArchive() { archiveName = substitute(archiveName); }
    void adjustArchiveEachDestination() { archiveEachDestination = substitute(archiveEachDestination); }
    VXString getSubstitutedExtractDestination(VXCSTR archive) const { return substitute(extractDestination, archive); }

    /// Applies the Rename rules and returns the number of replacements.
    VXUINT32 performRename(VXString& name) const { return renameRules.match(name); }
    /// Applies the Owner option.
    void performSetOwner(VXStat& stat) const;
    /// Names the self-extractor after an archive.
    void setSfxNameFromZIP(VXCSTR archive);
    /// @}

    /// @name Texts as the Locale option wants them
    /// @{
    const VXStringFormat* getFormatter() const { return &m_formatter; }
    VXString formatDate(const VXDate& date, bool longForm) const;
    VXString formatTime(const VXDate& date, bool withSeconds) const;
    /// As a column of fixed width.
    VXString formatSize(VXUINT64 size) const;
    /// @}

private:
    std::bitset<kOptionIdLimit> m_specified;
    VXStringFormat m_formatter;
};

/// The settings of this run, from start-up to clean-up.
extern VXPtr<ZipOptions> g_pOptions;

/// The usual extension of an archive type, or else its name; null for a type that has neither.
VXCSTR getArchiveTypeName(VXUINT32 type, bool extension);

inline bool hasWildcard(const VXString& name)
{
    return name.view().find_first_of(L"*?") != std::wstring_view::npos;
}
