#pragma once

#include "BREVIKC/console/MessageIds.h"
#include "BREVIKC/console/progress/RunningField.h"
#include "BREVIKC/console/progress/SecurityReport.h"
#include "BREVIKC/console/progress/SignerRule.h"
#include "BREVIKC/options/OptionIds.h"

#include <Arcavel/VXArchiveItem.h>
#include <Arcavel/VXProgress.h>

/// Turns the engine's notifications about one archive into lines, warnings and answers. The context calls it from one
/// thread at a time. See ProgressFactory.h for how it stops a run.
///
/// The handlers are grouped by topic in SavingEvents.cpp, ExtractingEvents.cpp, ArchiveEvents.cpp and
/// SignatureEvents.cpp.
class ZipProgress : public VXProgressListener2 {
public:
    ZipProgress(OptionId command, VX_ARCHIVE_TYPE archiveType, VXCSTR archiveFile);

    VXUINT32 onProgressBegin(VXArchiveRootFolder* root, VXArchiveItem* item, VX_PROGRESS kind, VXCSTR text,
                             VXUINT64 total) final;
    VXUINT32 onProgress(VXArchiveRootFolder* root, VXArchiveItem* item, VX_PROGRESS kind, VXCSTR text, VXUINT64 done,
                        VXUINT64 total) final;
    VXUINT32 onProgressEnd(VXArchiveRootFolder* root, VXArchiveItem* item, VX_PROGRESS kind, VXCSTR text,
                           VXUINT32 result) final;
    void setObject(VXArchiveRootFolder* root, VXArchiveItem* item, VX_PROGRESS kind, VXUINT32 objectId,
                   VXObject* object) final;

protected:
    /// What a notification is about. The pointers may be null.
    struct Event {
        VX_PROGRESS kind;
        VXArchiveRootFolder* root;
        VXArchiveItem* item;
        VXCSTR text;

        /// Whether there is an item with any of these flags.
        bool has(VXUINT32 flags) const { return item && item->hasFlag(flags); }
        VXString path() const { return item ? item->getPath() : VXString(); }
    };

    virtual void begin(const Event& event, VXUINT64 total);
    virtual void advance(const Event& event, VXUINT64 done, VXUINT64 total);
    virtual void end(const Event& event, VXUINT32 result);

    void beginField(const Event& event, VXUINT64 total);
    void endField() const { m_field.end(); }
    /// The "Adding" or "Updating" line of a new or changed item.
    void printSavingFile(const Event& event) const;
    void chooseContentType(const Event& event) const;
    /// `copied`: the item's data came from another archive as they were.
    void onAddItemEnd(const Event& event, VXUINT32 result, bool copied);

private:
    /// Leaves an error for the main thread, and makes the engine stop.
    static void stopRun(MessageId error, VXCSTR insert = nullptr);
    template <class Handler>
    VXUINT32 answer(Handler handler);
    /// False when the command's output is data or digests, which no remarks may get into.
    bool showsRemarks() const;

    // Saving.
    void onSaveItemBegin(const Event& event);
    void onSaveItemEnd(const Event& event, VXUINT32 result);
    void onSaveItemLinkResult(const Event& event, VXUINT32 result);
    void onAddItemBegin(const Event& event);
    void onEncryptBegin(const Event& event, VXUINT64 total);
    void onStoreBegin();
    void askForComment(const Event& event) const;
    VX_COMPRESS_METHOD getCompressMethod(const Event& event) const;

    // Extracting.
    void onExtractBegin(const Event& event);
    void onExtractFileBegin();
    void onExtractFileEnd(const Event& event, VXUINT32 result);
    void reportExtractFailure(VXCSTR name, VXUINT32 result);
    void onCheckSum(VXUINT32 result);
    void onCheckSumEnd(const Event& event, VXUINT32 result);
    void onDamagedData(const Event& event, VXUINT32 result);
    void onTempFolderRefused(const Event& event, VXUINT32 result);
    void onVersionCheckResult(const Event& event, VXUINT32 version);
    /// An OpenPGP message whose data nothing protects against changes; its item, if any, gets no "OK".
    void onUnprotectedData(const Event& event);
    void printPendingName(const Event& event);
    void giveVerdict(const Event& event);
    /// An item that a reader left out of the tree, which an archive written anew must not lose.
    void onArchiveLayout(const Event& event, VXUINT32 result);
    void reportRefusedItem(const Event& event, VXUINT32 result);

    // The archive as a whole.
    void onDirLoadBegin(VXUINT64 total);
    void onDirLoadEnd(const Event& event, VXUINT32 result);
    void onDirSaveEnd(VXUINT32 result);
    void beginDirectory(VXCSTR label, VXUINT64 total);
    void endDirectory(VXUINT32 result);
    void beginStep(VXCSTR pattern, VXCSTR name);
    void endStep() const;
    static void announce(VXCSTR pattern, VXUINT64 fileCount = 0);
    void reportSourceKept(const Event& event, VXUINT32 result);
    static void reportWipeResult(VXCSTR name, VXUINT32 result);
    /// The archive as the user gave it: "-" for standard input.
    VXCSTR archiveName() const { return m_archiveFile.isEmpty() ? L"-" : m_archiveFile.c_str(); }

    // Signatures and time-stamps.
    void endSignatureEvent(const Event& event, VXUINT32 result);
    void onCAVCheckBegin(const Event& event);
    void onCAVCheckEnd(const Event& event, VXUINT32 result);
    void onCAVSignCheckResult(const Event& event, VXUINT32 result);
    void onSignArchiveResult(const Event& event, VXUINT32 result);
    void onSignItemResult(VXUINT32 result);
    void onTSSignCheckEnd(const Event& event) const;
    void onTSEvidenceResult(VXUINT32 result) const;
    void onVXAVCheckResult(const Event& event, VXUINT32 result);
    /// Warns of what the status word of `certificate` finds wrong.
    void reportCertStatus(VXUINT32 status, VXCSTR certificate) const;

    const OptionId m_command;
    const VX_ARCHIVE_TYPE m_archiveType;
    const VXString m_archiveFile;
    RunningField m_field;
    SecurityReport m_security;
    SignerRule m_signerRule;

    // The item that is being saved.
    VXUINT32 m_itemFlags = 0;        ///< As they were when its adding began.
    VXUINT32 m_linkResult = VX_S_OK; ///< A failure to read it that has been reported already.
    bool m_encryptShown = false;
    bool m_signFailed = false;
    VXUINT64 m_sourcesKept = 0; ///< Of the files to move, those that could not be removed.

    // The item that is being extracted.
    bool m_namePending = false;
    VXUINT32 m_checkSumResult = VX_S_OK;
    bool m_checkSumKnown = false; ///< Data that ended in damage never get as far as their check.
    bool m_verdictShown;
    bool m_versionWarned = false;
    VXString m_fullFolder;      ///< The temporary folder that had no room for the item's checked copy.
    bool m_signerShown = false; ///< The next item is set off by an empty line.

    // The directory.
    bool m_directoryPercent = false;
    bool m_directoryLoading = false; ///< What the checks find meanwhile is sent again afterwards.
    VXString m_centralSigner;        ///< Found while loading; a save that does not sign anew drops it.
    VXString m_timestampAuthority;
};
