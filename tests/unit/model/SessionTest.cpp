/*
 * Checks a session's flags, stored paths, compression method list, weak references and refusals,
 * then how a key ring is chosen for it. Each test makes its own session, so settings do not carry
 * over. The environment does belong to the whole process, which is why the key ring test unsets
 * its variable at the end.
 */
#include "model/KeyRingFile.h"
#include "support/StringStream.h"
#include "support/TempFolder.h"
#include "support/Testing.h"

#include <Arcavel/VXCertificateStore.h>
#include <Arcavel/VXCompressMethod.h>
#include <Arcavel/VXSession.h>
#include <Arcavel/VXWeakPtr.h>

namespace {

TEST(Session, FlagsRecordAFailedFipsRequestForGood)
{
    const VXPtr<VXSession> session = vxCreateSession();
    EXPECT_EQ(session->getFlags(), 0x2101u);
    // A flag named in both arguments ends up set: 0x2101 loses 0x2000, gains 0x2 and becomes
    // 0x0103.
    session->setFlags(VX_SESSION_CRL, VX_SESSION_CRL | VX_SESSION_OPENPGP);
    EXPECT_EQ(session->getFlags(), 0x0103u);

    // Debian has no FIPS provider.
    session->setFlags(VX_SESSION_FIPS140 | 0x8000, 0);
    // Even a request to clear every bit leaves the mark of the failure.
    session->setFlags(0, VXUINT32_MAX);
    EXPECT_EQ(session->getFlags(), VX_SESSION_FIPS140_CAPABLE | VX_SESSION_FIPS140_FAILED);
}

TEST(Session, TheProgramFolderIsTidiedButStaysTheSameFolder)
{
    const VXPtr<VXSession> session = vxCreateSession();
    EXPECT_FALSE(session->getPath(VX_SESSION_PATH_PROGRAM_FOLDER));
    // Doubled slashes, "." steps and a trailing slash go, but "..", a lone "." and "/" stay, as
    // dropping them would name another folder.
    for (const auto& [given, stored] :
         {std::pair{L"/opt//vx/./bin/", L"/opt/vx/bin"}, {L"../bin", L"../bin"}, {L".", L"."}, {L"/", L"/"}}) {
        session->setPath(given, VX_SESSION_PATH_PROGRAM_FOLDER);
        EXPECT_STREQ(session->getPath(VX_SESSION_PATH_PROGRAM_FOLDER), stored);
    }
    session->setPath(nullptr, VX_SESSION_PATH_PROGRAM_FOLDER);
    // A path set to null reads back as an empty string, not as null.
    EXPECT_STREQ(session->getPath(VX_SESSION_PATH_PROGRAM_FOLDER), L"");
    EXPECT_RAISES(VX_E_INVALID_PARAMETER, session->getPath(VX_SESSION_PATH_CA_FILE + 1));
    EXPECT_RAISES(VX_E_INVALID_PARAMETER, session->setPath(L"x", VX_SESSION_PATH_CA_FILE + 1));
}

TEST(Session, ListsTheMethodsThatHaveACapability)
{
    const auto namesFor = [](VXUINT32 capabilities) {
        std::string names;
        // The session is a temporary that this statement releases, so the iterator must work
        // without the caller holding it.
        const auto methods = vxCreateSession()->getCompressMethodIterator(capabilities);
        while (const VXCompressMethod* method = methods->next())
            names += vxNarrow(method->getName()) + ",";
        return names;
    };
    EXPECT_EQ(namesFor(0), "Implode,Deflate,Deflate64,BXL Implode,BZip2,LZMA,PPMd,");
    EXPECT_EQ(namesFor(VX_COMPRESS_CAN_STREAM_COMPRESS), "Deflate,Deflate64,BXL Implode,BZip2,");
}

TEST(Session, CanBeReferredToWeakly)
{
    VXPtr<VXSession> session = vxCreateSession();
    const VXWeakPtr<VXSession> weak(session);
    EXPECT_EQ(weak.get(), session);
    session.release();
    EXPECT_FALSE(weak.get());
}

TEST(Session, RefusesStoresThatDoNotExist)
{
    const VXPtr<VXSession> session = vxCreateSession();
    EXPECT_RAISES(VX_E_INVALID_PARAMETER, session->createStore(0, L"Other"));
    EXPECT_RAISES(VX_E_INVALID_PARAMETER, session->createStore(3, L"MY"));
    // This holds while the session allows OpenPGP; with that flag cleared, the same request opens
    // the plain CA store.
    EXPECT_RAISES(VX_E_INVALID_PARAMETER, session->createStore(VX_STORE_OPENPGP | VX_STORE_CA, nullptr));
}

TEST(KeyRingFile, TheSessionsPathWinsOverTheEnvironmentEvenIfItIsMissing)
{
    const TempFolder folder;
    folder.write("from-option", "option");
    folder.write("from-environment", "environment");
    setenv("VX_OPENPGP_PUBLIC_RING", folder.path("from-environment").c_str(), 1);

    const VXPtr<VXSession> session = vxCreateSession();
    EXPECT_EQ(readToEnd(vxOpenKeyRingFile(*session, VX_STORE_ADDRESSBOOK)), "environment");
    // Opening the ring also stores the path it found in the session.
    EXPECT_EQ(folder.widePath("from-environment"), session->getPath(VX_SESSION_PATH_PGP_PUBLIC_RING));
    session->setPath(folder.widePath("from-option"), VX_SESSION_PATH_PGP_PUBLIC_RING);
    EXPECT_EQ(readToEnd(vxOpenKeyRingFile(*session, VX_STORE_ADDRESSBOOK)), "option");
    session->setPath(folder.widePath("missing"), VX_SESSION_PATH_PGP_PUBLIC_RING);
    // A path that was set but has no file gives null, with no fallback to the environment.
    EXPECT_FALSE(vxOpenKeyRingFile(*session, VX_STORE_ADDRESSBOOK));
    unsetenv("VX_OPENPGP_PUBLIC_RING");
}

} // namespace
