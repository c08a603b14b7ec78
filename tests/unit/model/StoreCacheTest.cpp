/*
 * Checks when a session hands out one shared store object and when it makes separate ones. The
 * fixture points four certificate variables at one database path in a temporary folder, and gives
 * the session an empty public ring and a secret ring path without a file. The tests then compare
 * the pointers that open() returns.
 */
#include "support/TempFolder.h"
#include "support/Testing.h"

#include <Arcavel/VXCertificateStore.h>
#include <Arcavel/VXSession.h>

namespace {

class StoreCache : public testing::Test {
protected:
    StoreCache()
    {
        for (const char* variable :
             {"MY_CERTIFICATES", "ADDRESS_BOOK_CERTIFICATES", "CA_CERTIFICATES", "ROOT_CERTIFICATES"})
            setenv(variable, folder.path("certificates.db").c_str(), 1);
        folder.write("ring", "");
        session->setPath(folder.widePath("missing"), VX_SESSION_PATH_PGP_SECRET_RING);
        session->setPath(folder.widePath("ring"), VX_SESSION_PATH_PGP_PUBLIC_RING);
    }

    VXCertificateStorePtr open(VXUINT32 flags, VXCSTR name = nullptr) const
    {
        return session->createStore(flags, name);
    }

    const TempFolder folder;
    const VXPtr<VXSession> session = vxCreateSession();
};

TEST_F(StoreCache, EveryWayOfNamingAStoreGivesTheSameObject)
{
    EXPECT_EQ(open(0, L"root"), open(VX_STORE_ALL_ROOT));
    EXPECT_EQ(open(VX_STORE_CA), open(VX_STORE_CA | VX_STORE_DATABASE | VX_STORE_OPENPGP));
    EXPECT_EQ(open(VX_STORE_ALL_ADDRESSBOOK), open(VX_STORE_ALL_ADDRESSBOOK));
    EXPECT_NE(open(VX_STORE_ADDRESSBOOK), open(VX_STORE_ADDRESSBOOK | VX_STORE_DATABASE));
    // Without flags or a name nothing is shared, so two calls give two objects.
    EXPECT_NE(open(0), open(0));
    EXPECT_EQ(session->getStoreCA(), session->getStoreCA());
}

TEST_F(StoreCache, ARingIsNotMistakenForTheAddressBookOfBothRings)
{
    // Caches the public ring as one of its members.
    ASSERT_TRUE(open(VX_STORE_ALL_ADDRESSBOOK));
    EXPECT_FALSE(open(VX_STORE_MY | VX_STORE_OPENPGP));

    // Only building the address book looks for the secret ring again.
    setenv("VX_OPENPGP_SECRET_RING", folder.path("ring").c_str(), 1);
    // Clearing the path makes the next search read the variable and store what it finds. Had the
    // cached public ring been returned instead, the path checked below would still be empty.
    session->setPath(nullptr, VX_SESSION_PATH_PGP_SECRET_RING);
    ASSERT_TRUE(open(VX_STORE_ADDRESSBOOK | VX_STORE_OPENPGP));
    unsetenv("VX_OPENPGP_SECRET_RING");
    EXPECT_EQ(folder.widePath("ring"), session->getPath(VX_SESSION_PATH_PGP_SECRET_RING));
}

TEST_F(StoreCache, KeyRingsAreIgnoredWhenTheSessionForbidsThem)
{
    session->setFlags(0, VX_SESSION_OPENPGP);
    // With key rings allowed, the missing secret ring would make the first call return null.
    EXPECT_EQ(open(VX_STORE_MY | VX_STORE_OPENPGP), open(VX_STORE_MY));
    EXPECT_EQ(open(VX_STORE_CA | VX_STORE_OPENPGP), open(VX_STORE_CA));
}

} // namespace
