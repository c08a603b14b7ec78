#pragma once

#include "support/TempFolder.h"
#include "support/Testing.h"

#include <Arcavel/VXArchiveContext.h>
#include <Arcavel/VXCertificateStore.h>
#include <Arcavel/VXExtractArchive.h>
#include <Arcavel/VXSession.h>

#include <deque>
#include <map>

/// Files by their paths. Folders are left out.
using FileContents = std::map<std::string, std::string>;

/// Plays the user: remembers what it is told, and answers from its lists.
class TestListener final : public VXSmartObject<VXProgressListener, VXPasswordListener, VXSplitArchiveListener> {
public:
    struct Event {
        VX_PROGRESS kind;
        std::string text;
        VXUINT32 result;
    };

    /// The results with which the steps of that kind ended.
    std::vector<VXUINT32> results(VX_PROGRESS kind) const;

    VXUINT32 onProgressBegin(VXArchiveRootFolder*, VXArchiveItem*, VX_PROGRESS kind, VXCSTR, VXUINT64) override;
    VXUINT32 onProgress(VXArchiveRootFolder*, VXArchiveItem*, VX_PROGRESS, VXCSTR, VXUINT64, VXUINT64) override;
    VXUINT32 onProgressEnd(VXArchiveRootFolder*, VXArchiveItem*, VX_PROGRESS kind, VXCSTR text,
                           VXUINT32 result) override;
    VXUINT32 onNeedPassword(VXArchiveRootFolder*, const VXStat&, VXUINT32 request, VXUINT32, VXUINT32 retry,
                            VXBuffer& password, VXCertificateStorePtr* store) override;
    VXUINT32 onNeedDirectory(VXUINT32, VXBOOL, VXCSTR, VXString& folder) override;
    VXUINT32 onDisplayError(VX_SPLIT_ERROR error) override;
    VXUINT32 askOverwrite(VXCSTR, VXBOOL&) override { return VX_S_OK; }

    std::vector<Event> events;
    VX_PROGRESS abortAt{};
    std::deque<std::string> passwords; ///< Each is given once for decrypting; the first serves for all encrypting.
    std::vector<VXUINT32> retries;
    VXCertificateStorePtr recipients;
    std::deque<std::string> folders;
    std::vector<VX_SPLIT_ERROR> volumeErrors;
};

/// A password that the check value of every AE-x entry of `archive` refuses. A wrong password passes that two-byte
/// check once in 65,536 and then fails only on the authentication code, so a test that expects a wrong password to be
/// turned away must not take one at random.
std::string aPasswordEveryCheckRefuses(const std::string& archive);

/// A session, a context that reports to a TestListener, and a folder to work in.
class ZipFixture : public testing::Test {
protected:
    ZipFixture() { newContext(); }

    /// Forgets the passwords that have worked, and the events so far.
    void newContext();

    VXExtractArchivePtr open(const std::string& name, VX_ARCHIVE_TYPE type = VX_ARCHIVE_TYPE_ZIP);
    VXExtractArchivePtr openBytes(const std::string& bytes, VX_ARCHIVE_TYPE type = VX_ARCHIVE_TYPE_ZIP);
    /// As from a pipe that delivers a few bytes at a time.
    VXExtractArchivePtr openPiped(const std::string& bytes);

    /// Extracts and verifies everything. What failed, with an exception or a wrong checksum, is in `failures`.
    FileContents extractAll(VXExtractArchive* archive);

    TempFolder folder;
    const VXPtr<VXSession> session = vxCreateSession();
    VXPtr<VXArchiveContext> context;
    VXPtr<TestListener> listener;
    std::vector<VXUINT32> failures;
};
