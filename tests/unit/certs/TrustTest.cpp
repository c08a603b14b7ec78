/*
 * Checks the status bits that a certificate gets for its chain, its dates and its revocation,
 * using small authorities created on the spot. The fixture trusts Root, so whatever m_root issues
 * starts from a clean status of 0 and each test changes one circumstance at a time. Revocation is
 * tried with stored lists, with an OCSP responder inside the test and with the one that comes with
 * openssl. Sessions remember results, so tests that change the circumstances start a new session
 * before asking again.
 */
#include "support/CertificateTest.h"
#include "support/LoopbackHttpServer.h"

#include <Arcavel/VXCertificateLdap.h>
#include <Arcavel/VXDate.h>

#include <atomic>
#include <csignal>
#include <spawn.h>
#include <sys/wait.h>

namespace {

// The status of a certificate whose issuer cannot be found: the chain breaks off before any root.
constexpr VXUINT32 kNoChain = VX_CERT_STATUS_UNTRUSTED | VX_CERT_STATUS_PARTIAL_CHAIN;

class TrustTest : public CertificateTest {
protected:
    TrustTest() { store(VX_STORE_ROOT)->add(load("Root")); }

    void storeCRL(VXUINT32 kind, const std::string& authority) const
    {
        // The authority's list must have been published to its file before this, and the chosen
        // store must already hold the issuer, or the list is refused.
        const VXCRLPtr crl = vx_qi<VXCertificateStoreUpdate>(readFile(authority + ".crl"))->getCRL(nullptr)->next();
        EXPECT_TRUE(vx_qi<VXCertificateStoreUpdate>(store(kind))->addCRL(crl));
    }

    /// In a session that has not seen the certificate yet.
    VXUINT32 freshStatus(const std::string& name, VXUINT32 methods)
    {
        // The flags belong to the session, so they are set after the restart and before the
        // certificate is loaded.
        restart();
        m_session->setFlags(methods, 0);
        return load(name)->check();
    }
};

TEST_F(TrustTest, JudgesChainsAndDates)
{
    m_root.issue("good");
    m_root.issue("expired", {.end = "20210101000000Z"});
    // Dates before 1970 are empty in a VXDate, which must not stand for "no expiry" here.
    m_root.issue("ancient", {.start = "19500101000000Z", .end = "19600101000000Z"});
    m_root.issue("early", {.start = "20890101000000Z"});
    // Valid today, but it ends in 2091, after its issuer does, hence the bit for dates that do not
    // nest.
    m_root.issue("outliving", {.end = "20910101000000Z"});
    // This authority is never put into a store.
    const TestAuthority stranger(m_folder, "Stranger");
    stranger.issue("foreign");
    stranger.issue("foreignExpired", {.end = "20210101000000Z"});
    std::string forged = stringOf(load("good")->getEncoded());
    // Both words have four letters, so all DER lengths stay right and nothing but the signature
    // breaks.
    forged.replace(forged.find("good"), 4, "evil");
    m_folder.write("forged.pem", forged);

    // "Stranger" signed itself, so its chain is complete though untrusted, while "foreign" lacks
    // its issuer and is partial as well. "early" gets the expired bit along with the one for not
    // yet valid.
    const std::pair<std::string, VXUINT32> cases[] = {
        {"Root", 0},
        {"good", 0},
        {"expired", VX_CERT_STATUS_EXPIRED},
        {"ancient", VX_CERT_STATUS_EXPIRED | VX_CERT_STATUS_NOT_TIME_NESTED},
        {"early", VX_CERT_STATUS_EXPIRED | VX_CERT_STATUS_NOT_YET_VALID},
        {"outliving", VX_CERT_STATUS_NOT_TIME_NESTED},
        {"Stranger", VX_CERT_STATUS_UNTRUSTED},
        {"foreign", kNoChain},
        {"foreignExpired", kNoChain | VX_CERT_STATUS_EXPIRED},
        {"forged", VX_CERT_STATUS_UNTRUSTED | VX_CERT_STATUS_BAD_SIGNATURE},
    };
    for (const auto& [name, status] : cases)
        EXPECT_EQ(load(name)->check(), status) << name;

    // A given date takes the place of today, and in June 2020 this certificate was still valid.
    const VXDate backThen(2020, 6, 1, 0, 0, 0);
    EXPECT_EQ(load("expired")->checkEx(&backThen, nullptr), 0U);
    // Bringing one's own root along does not make it trusted.
    EXPECT_EQ(load("foreign")->checkEx(nullptr, readFile("Stranger.pem")), VX_CERT_STATUS_UNTRUSTED);
}

TEST_F(TrustTest, FindsIntermediatesButDoesNotTrustThemAlone)
{
    const TestAuthority middle(m_folder, "Middle", &m_root);
    middle.issue("leaf");
    // The leaf comes first, so load returns it, and the intermediate in the same file is at hand
    // for building the chain.
    m_folder.run("cat leaf.pem Middle.pem >chain.pem");
    // Middle is in no store yet, so the chain cannot get past the leaf.
    EXPECT_EQ(load("leaf")->check(), kNoChain);
    EXPECT_EQ(load("leaf")->checkEx(nullptr, readFile("Middle.pem")), 0U);
    EXPECT_EQ(load("chain")->check(), 0U);
    // Leads from the leaf over Middle to Root, which is its own issuer and therefore ends the walk
    // with null.
    const VXCertificatePtr top = load("chain")->getIssuer()->getIssuer();
    EXPECT_EQ(top->text(), L"Root");
    EXPECT_FALSE(top->getIssuer());

    store(VX_STORE_CA)->add(load("Middle"));
    EXPECT_EQ(freshStatus("leaf", 0), 0U);
    // Without the root, an intermediate in the CA store is no reason for trust.
    vx_qi<VXCertificateStoreUpdate>(store(VX_STORE_ROOT))->remove(load("Root"));
    EXPECT_EQ(freshStatus("leaf", 0), kNoChain);
}

TEST_F(TrustTest, AHolderCannotActAsAnAuthority)
{
    m_root.issue("holder");
    // The holder's certificate is an ordinary one, but its key can sign all the same. The result
    // must not count as issued by an authority.
    m_folder.run("openssl req -new -key Root.key -subj /CN=victim | openssl x509 -req -CA holder.pem -CAkey holder.key "
                 "-out victim.pem 2>/dev/null");
    // Tests one bit, since others may accompany it.
    EXPECT_TRUE(load("victim")->checkEx(nullptr, readFile("holder.pem")) & VX_CERT_STATUS_UNTRUSTED);
}

TEST_F(TrustTest, RevocationListsCountForEveryLink)
{
    const TestAuthority middle(m_folder, "Middle", &m_root);
    middle.issue("leaf");
    m_root.issue("good");
    m_root.issue("revoked");
    m_root.revoke("revoked");
    m_root.revoke("Middle");
    // Published after both revocations so that the list contains them.
    m_root.publishCRL();
    store(VX_STORE_CA)->add(load("Middle"));
    storeCRL(VX_STORE_ROOT, "Root");

    // Without the flag the list is not consulted, even though it is stored.
    EXPECT_EQ(freshStatus("revoked", 0), 0U);
    EXPECT_EQ(freshStatus("good", VX_SESSION_CRL), 0U);
    EXPECT_EQ(freshStatus("revoked", VX_SESSION_CRL), VX_CERT_STATUS_REVOKED);
    // The leaf is not on any list; its issuer Middle is, and that counts for everything below it.
    EXPECT_EQ(freshStatus("leaf", VX_SESSION_CRL), VX_CERT_STATUS_REVOKED);
    const VXDate beforeRevocation(2020, 6, 1, 0, 0, 0);
    const VXDate afterNextUpdate(2089, 1, 1, 0, 0, 0);
    // The session still has the list check switched on from the last call. In June 2020 the
    // revocation had not happened yet, so it does not count.
    EXPECT_EQ(load("revoked")->checkEx(&beforeRevocation, nullptr), 0U);
    // By 2089 the list is past its next update. It can no longer vouch for anyone, so the state is
    // also unknown.
    EXPECT_EQ(load("good")->checkEx(&afterNextUpdate, nullptr),
              VX_CERT_STATUS_REVOCATION_UNKNOWN | VX_CERT_STATUS_REVOCATION_LIST_EXPIRED);
}

TEST_F(TrustTest, BelievesOnlyAFreshOcspAnswerOfTheIssuer)
{
    enum class Mode {
        Honest,
        Forged,
        Replayed,
        Failing
    };
    // Atomic because the test changes the mode while the handler reads it, possibly on another
    // thread.
    std::atomic<Mode> mode = Mode::Honest;
    std::atomic<int> requests = 0;
    std::string firstAnswer;
    const LoopbackHttpServer responder([&](const std::string&, const std::string& request) {
        // A forged answer is signed with the certificate "revoked", which the authority did issue
        // but not for this purpose.
        const std::string answer = m_root.answerOcsp(request, mode == Mode::Forged ? "revoked" : "Root");
        // The first answer is an honest one about "good". Sent again later it is still correctly
        // signed, so its only flaw is that it belongs to another request.
        if (++requests == 1)
            firstAnswer = answer;
        return LoopbackHttpServer::Reply{mode == Mode::Replayed ? firstAnswer : answer,
                                         mode == Mode::Failing ? 500 : 200};
    });
    // The address goes into the certificates, so the responder has to exist before they are
    // issued.
    for (const char* name : {"good", "revoked"})
        m_root.issue(name, {"authorityInfoAccess=OCSP;URI:" + responder.url()});
    m_root.revoke("revoked");

    // No list is stored, and the responder is not asked: the check could not be made.
    EXPECT_EQ(freshStatus("revoked", VX_SESSION_CRL), VX_CERT_STATUS_REVOCATION_UNKNOWN);
    // This has to be the first request of all, because its answer is the one replayed below.
    EXPECT_EQ(freshStatus("good", VX_SESSION_OCSP), 0U);
    EXPECT_EQ(load("good")->check(), 0U);
    // The second check was answered from memory, without a request.
    EXPECT_EQ(requests, 1);
    EXPECT_EQ(freshStatus("revoked", VX_SESSION_OCSP), VX_CERT_STATUS_REVOKED);

    for (const Mode dishonest : {Mode::Forged, Mode::Replayed}) {
        mode = dishonest;
        // An answer that is not believed counts as none: the state is unknown, neither good nor
        // revoked.
        EXPECT_EQ(freshStatus("good", VX_SESSION_OCSP), VX_CERT_STATUS_REVOCATION_UNKNOWN);
    }
    // An HTTP error adds the offline bit, which tells an unreachable service from an unusable
    // answer.
    mode = Mode::Failing;
    EXPECT_EQ(freshStatus("good", VX_SESSION_OCSP),
              VX_CERT_STATUS_REVOCATION_UNKNOWN | VX_CERT_STATUS_REVOCATION_OFFLINE);
}

TEST_F(TrustTest, EitherMethodVouchesAndAnOutOfDateListIsSaid)
{
    std::atomic<int> httpStatus = 200;
    const LoopbackHttpServer responder([&](const std::string&, const std::string& request) {
        return LoopbackHttpServer::Reply{m_root.answerOcsp(request, "Root"), httpStatus};
    });
    m_root.issue("asking", {"authorityInfoAccess=OCSP;URI:" + responder.url()});
    // Names no responder, so the stored list is all there is to ask.
    m_root.issue("silent");
    m_root.publishCRL();
    storeCRL(VX_STORE_ROOT, "Root");
    constexpr VXUINT32 kBoth = VX_SESSION_CRL | VX_SESSION_OCSP;
    constexpr VXUINT32 kOutOfDate = VX_CERT_STATUS_REVOCATION_LIST_EXPIRED;
    constexpr VXUINT32 kUnchecked = VX_CERT_STATUS_REVOCATION_UNKNOWN;
    const VXDate afterNextUpdate(2089, 1, 1, 0, 0, 0);
    const auto lateStatus = [&](const char* name) {
        // Works like freshStatus, but judges as of 2089, when the stored list is out of date.
        restart();
        m_session->setFlags(kBoth, 0);
        return load(name)->checkEx(&afterNextUpdate, nullptr);
    };

    EXPECT_EQ(freshStatus("asking", kBoth), 0U);
    // The responder vouches, so nothing is unknown; the old list is still mentioned.
    EXPECT_EQ(lateStatus("asking"), kOutOfDate);
    // Here nobody can vouch, and the unknown bit joins in.
    EXPECT_EQ(lateStatus("silent"), kOutOfDate | kUnchecked);
    // A current list vouches for what the responder does not answer for.
    httpStatus = 500;
    EXPECT_EQ(freshStatus("asking", kBoth), 0U);
    EXPECT_EQ(lateStatus("asking"), kOutOfDate | kUnchecked | VX_CERT_STATUS_REVOCATION_OFFLINE);
    // With lists switched off, the current one does not help.
    EXPECT_EQ(freshStatus("asking", VX_SESSION_OCSP), kUnchecked | VX_CERT_STATUS_REVOCATION_OFFLINE);
}

TEST_F(TrustTest, UnderstandsTheResponderOfOpenSSL)
{
    // The listener is closed again at the end of this statement, which frees the port for openssl.
    const unsigned port = LoopbackListener().port();
    for (const char* name : {"good", "revoked"})
        m_root.issue(name, {"authorityInfoAccess=OCSP;URI:http://127.0.0.1:" + std::to_string(port)});
    // Has to come before the responder starts, since later changes to the index would go
    // unnoticed.
    m_root.revoke("revoked");
    // The authority leaves the answers to a responder of its own.
    m_root.issue("responder", {"extendedKeyUsage=OCSPSigning"});

    // It reads the index once, at its start. A connection that only probes the port would stall it.
    const std::string command = "cd " + m_folder.path() +
                                " && exec openssl ocsp -ignore_err -index Root.index -CA Root.pem -rsigner "
                                "responder.pem -rkey responder.key -port " +
                                std::to_string(port) + " 2>responder.log";
    const char* arguments[] = {"sh", "-c", command.c_str(), nullptr};
    pid_t responder = 0;
    // If the start failed, the id would stay 0 and the kill at the end would hit the test's own
    // process group.
    ASSERT_EQ(posix_spawnp(&responder, "sh", nullptr, nullptr, const_cast<char**>(arguments), environ), 0);
    // Waits for the line the responder logs when it is ready, without touching the port. The s in
    // -qs hides the error while the log does not exist yet.
    m_folder.run("timeout 30 sh -c 'until grep -qs waiting responder.log; do sleep 0.02; done'");

    EXPECT_EQ(freshStatus("good", VX_SESSION_OCSP), 0U);
    EXPECT_EQ(freshStatus("revoked", VX_SESSION_OCSP), VX_CERT_STATUS_REVOKED);
    kill(responder, SIGKILL);
    waitpid(responder, nullptr, 0);
}

TEST_F(TrustTest, StrictRulesAddAndDropBits)
{
    m_root.issue("signer", {"keyUsage=digitalSignature"});
    m_root.issue("unrestricted");
    // Asks whether a certificate may encipher keys, starting from a status that the test makes up.
    const auto strict = [&](const char* name, VXUINT32 status, VXUINT32 rules) {
        return vxCertificateStrictCheck(m_session, load(name), status, VX_KEY_USAGE_KEY_ENCIPHERMENT, rules);
    };
    const VXUINT32 untimely = VX_CERT_STATUS_EXPIRED | VX_CERT_STATUS_NOT_TIME_NESTED;
    // "signer" is limited to signatures, so the usage bit is added, and the strict rules keep the
    // date bits.
    EXPECT_EQ(strict("signer", untimely, VX_STRICT_ALL), untimely | VX_CERT_STATUS_WRONG_USAGE);
    // Without rules the date bits are dropped, but a revocation stays whatever the rules are.
    EXPECT_EQ(strict("signer", untimely | VX_CERT_STATUS_REVOKED, 0), VX_CERT_STATUS_REVOKED);
    // A certificate without a key usage extension may be used for anything, so even a usage bit
    // passed in is cleared.
    EXPECT_EQ(strict("unrestricted", VX_CERT_STATUS_WRONG_USAGE, VX_STRICT_ALL), 0U);
    EXPECT_EQ(strict("unrestricted", VX_CERT_STATUS_EXPIRED | VX_CERT_STATUS_NOT_YET_VALID, 0), 0U);
}

TEST_F(TrustTest, CertificatesAndStoresOutliveTheirSession)
{
    const VXCertificateStorePtr roots = store(VX_STORE_ROOT);
    const VXCertificatePtr root = load("Root");
    const VXCertificateLdapPtr directory = vxCreateCertificateLdap(m_session);
    // Gives up the test's own reference; the objects made above have to cope without it.
    m_session.release();
    EXPECT_EQ(namesIn(roots), "Root;");
    // Without the session the check cannot reach the root store, so it ends in untrusted instead
    // of a failure.
    EXPECT_EQ(root->check(), VX_CERT_STATUS_UNTRUSTED);
    VXDirectoryAddress nobody;
    nobody.server = L"127.0.0.1";
    // Nothing listens on this port any more, so the connection is refused at once.
    nobody.port = LoopbackListener().port();
    EXPECT_EQ(directory->connect(nobody), VX_LDAP_SERVER_DOWN);
}

} // namespace
