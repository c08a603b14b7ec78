/*
 * Runs CertStoreMgr against real counterparts: local stores, an slapd started for the test, a
 * small HTTP key server and a listener that never answers. The fixture hands the manager a
 * configuration and a callback that collects connection statuses. Tests put one server into that
 * configuration with useServer, search with find and compare the names found as one string. The
 * statuses then show whether a connection was tried and how it ended.
 */
#include "support/CertificateTest.h"
#include "support/LoopbackHttpServer.h"

#include "BREVIKC/certs/CertStoreMgr.h"
#include "options/CertConfigData.h"

#include <csignal>
#include <future>
#include <spawn.h>
#include <sys/wait.h>

namespace {

constexpr VXUINT32 kZipRecipient = CertStoreMgr::FIND_ENCRYPTION | CertStoreMgr::FIND_X509 | CertStoreMgr::FIND_OPENPGP;

/// `slapd` with the people "ann" and "bob (b)", with and without TLS.
class Directory {
public:
    // The order matters: the certificates are issued first because the entries embed them, slapadd
    // fills the database while no server has it open, and the constructor returns once slapd
    // accepts connections.
    Directory(const TempFolder& folder, const TestAuthority& authority)
    {
        authority.issue("server", {.extensions = "subjectAltName=IP:127.0.0.1", .key = "rsa:2048"});
        std::string entries = "dn: o=example\nobjectClass: organization\no: example\n";
        // Each pair is a file name, also used as uid and mailbox, and a common name. Bob's common
        // name has parentheses, which have a meaning of their own in LDAP filters, so finding him
        // proves that they are escaped.
        for (const auto& [file, name] : {std::pair<std::string, std::string>{"ann", "ann"}, {"bob", "bob (b)"}}) {
            authority.issue(file);
            entries += "\ndn: uid=" + file + ",o=example\nobjectClass: inetOrgPerson\nsn: x\ncn: " + name +
                       "\nmail: " + file + "@example.org\nuserCertificate;binary:: " +
                       folder.run("openssl x509 -in " + file + ".pem -outform DER | base64 -w0") + "\n";
        }
        folder.write("entries", entries);
        folder.write("slapd.conf",
                     "include /etc/ldap/schema/core.schema\ninclude /etc/ldap/schema/cosine.schema\ninclude "
                     "/etc/ldap/schema/inetorgperson.schema\nmodulepath /usr/lib/ldap\nmoduleload back_mdb\n"
                     "TLSCertificateFile " +
                         folder.path("server.pem") + "\nTLSCertificateKeyFile " + folder.path("server.key") +
                         "\ndatabase mdb\nsuffix o=example\nrootdn cn=admin,o=example\nrootpw secret\ndirectory " +
                         folder.path() + "\n");
        folder.run("/usr/sbin/slapadd -f slapd.conf -l entries");

        // With exec the shell becomes slapd, so the process id kept below is the server's own and
        // the destructor's signal reaches it.
        const std::string command = "exec /usr/sbin/slapd -d 0 -f " + folder.path("slapd.conf") +
                                    " -h 'ldap://127.0.0.1:" + std::to_string(port) +
                                    " ldaps://127.0.0.1:" + std::to_string(securePort) + "'";
        const char* arguments[] = {"sh", "-c", command.c_str(), nullptr};
        EXPECT_EQ(posix_spawnp(&m_process, "sh", nullptr, nullptr, const_cast<char**>(arguments), environ), 0);
        // Bash opens /dev/tcp paths as connections, so this loop ends when the TLS port accepts
        // one, or after 30 seconds.
        folder.run("timeout 30 bash -c 'until (: </dev/tcp/127.0.0.1/" + std::to_string(securePort) +
                   ") 2>/dev/null; do sleep 0.02; done'");
    }

    ~Directory()
    {
        // An id of 0 has to be skipped, since kill would then signal the test's own process group.
        // Waiting afterwards reaps the child.
        if (m_process > 0 && kill(m_process, SIGKILL) == 0)
            waitpid(m_process, nullptr, 0);
    }

    // The temporary listener is gone once its port has been read, which leaves the number for
    // slapd to bind. Both ports are set before the constructor's body uses them.
    const unsigned port = LoopbackListener().port();
    const unsigned securePort = LoopbackListener().port();

private:
    pid_t m_process = 0;
};

class CertStoreMgrTest : public CertificateTest {
protected:
    CertStoreMgrTest()
    {
        // Statuses are appended in the order they are reported, so an empty list means that no
        // connection was reported at all.
        m_manager.initialize(m_session, m_config,
                             [this](const VXLdapConnectData&, VXINT32 status) { m_statuses.push_back(status); });
    }

    /// Makes a server the only one, ahead of the local stores.
    VXLdapConnectData& useServer(unsigned port, VXUINT32 flags = VX_CONNECT_LDAP)
    {
        // Resetting the configuration first makes a second call in the same test replace the
        // earlier server. Settings made through the returned reference still take effect, although
        // the record has already been added.
        const VXCertStoreDataPtr record = m_config->createStore(L"server", VX_STORE_DATA_LDAP);
        m_config->reset();
        m_config->addStore(record, 0);
        auto& server = *vx_qi<VXLdapConnectData>(record);
        server.setServer(L"127.0.0.1");
        server.setPort(port);
        server.setConnectFlags(flags);
        return server;
    }

    // Gives the names with a semicolon after each, so an empty string means that nothing was
    // found.
    std::string find(VXCSTR name, VXUINT32 flags = kZipRecipient)
    {
        VXCertificateList found;
        m_manager.findPublicCert(name, found, flags, VX_STRICT_ALL);
        return namesOf(found);
    }

    const VXPtr<VXCertConfigData> m_config = vxMake<CertConfigData>(VX_OPTION_TYPE_CLI);
    CertStoreMgr m_manager;
    std::vector<VXINT32> m_statuses;
};

TEST_F(CertStoreMgrTest, ALocalStoreGivesItsBestCertificate)
{
    // All of them share one mail address but have a common name of their own. A search by address
    // therefore has to choose among them, while a search by name meets a single one.
    const auto issue = [&](const std::string& name, TestAuthority::Request request) {
        request.subject = "/CN=" + name + "/emailAddress=ann@example.org";
        m_root.issue(name, request);
        store(VX_STORE_ADDRESSBOOK)->add(load(name));
    };
    issue("old", {});
    issue("current", {.start = "20210101000000Z"});
    issue("expired", {.start = "20220101000000Z", .end = "20230101000000Z"});
    issue("signing", {.extensions = "keyUsage=digitalSignature", .start = "20230101000000Z"});
    issue("curve", {.key = "ec -pkeyopt ec_paramgen_curve:P-256", .start = "20240101000000Z"});

    // For encryption "signing" and "curve" are unfit and "expired" is out of date. Of the other
    // two, "current" is preferred to "old". The address matches in spite of its capitals.
    EXPECT_EQ(find(L"Ann@Example.org"), "current;");
    // Without the encryption flag "signing" qualifies and wins with its start in 2023; "curve" is
    // passed over although it starts in 2024.
    EXPECT_EQ(find(L"ann@example.org", CertStoreMgr::FIND_X509), "signing;");
    // An expired certificate is still returned when nothing better matches.
    EXPECT_EQ(find(L"expired"), "expired;");
    EXPECT_EQ(find(L"curve"), "");
    EXPECT_EQ(find(L"current", CertStoreMgr::FIND_ENCRYPTION | CertStoreMgr::FIND_OPENPGP), "");

    // The address book holds matches without keys, so there is no result until a certificate with
    // its key is in the personal store.
    EXPECT_FALSE(m_manager.findPrivateCert(L"ann@example.org"));
    store(VX_STORE_MY)->add(loadWithKey("old"));
    EXPECT_EQ(m_manager.findPrivateCert(L"ann@example.org")->text(), L"old");
}

TEST_F(CertStoreMgrTest, FindsRecipientsInADirectory)
{
    const Directory directory(m_folder, m_root);
    useServer(directory.port);
    // A search restricted to local stores must not even connect, hence no status.
    EXPECT_EQ(find(L"ann", kZipRecipient | CertStoreMgr::FIND_LOCAL_ONLY), "");
    EXPECT_TRUE(m_statuses.empty());
    EXPECT_EQ(find(L"ann"), "ann;");
    EXPECT_EQ(find(L"bob@example.org"), "bob;");
    EXPECT_EQ(find(L"bob (b)"), "bob;");
    // In a raw filter an asterisk would match everybody; here it is an ordinary character that
    // fits nobody.
    EXPECT_EQ(find(L"*"), "");
    // One status after several searches: the connection is made once and then reused.
    EXPECT_EQ(m_statuses, std::vector{VX_LDAP_SUCCESS});

    VXLdapConnectData& server = useServer(directory.port);
    server.setBase(L"uid=bob,o=example");
    server.setLogin(L"cn=admin,o=example", L"wrong");
    EXPECT_EQ(m_manager.addLdapConnect(&server, true), VX_LDAP_INVALID_CREDENTIALS);
    server.setLogin(L"cn=admin,o=example", L"secret");
    EXPECT_EQ(m_manager.addLdapConnect(&server, true), VX_LDAP_SUCCESS);
    // The base covers bob's entry alone, so the search for ann adds nothing to the joined text.
    EXPECT_EQ(find(L"ann") + find(L"bob (b)"), "bob;");
}

TEST_F(CertStoreMgrTest, ASecureDirectoryMustProveItsName)
{
    // TLS wants a longer key than the authority has.
    m_folder.run("openssl req -x509 -noenc -newkey rsa:2048 -subj /CN=Root -keyout Root.key -out Root.pem 2>/dev/null");
    // The constructor has server.pem issued by the authority, so the longer root key must be in
    // place before it runs.
    const Directory directory(m_folder, m_root);
    VXLdapConnectData& server = useServer(directory.securePort, VX_CONNECT_LDAP | VX_CONNECT_SSL);
    // The session does not know the root yet, and the failed handshake is reported like an
    // unreachable server.
    EXPECT_EQ(m_manager.addLdapConnect(&server, true), VX_LDAP_SERVER_DOWN);
    m_session->setPath(m_folder.widePath("Root.pem"), VX_SESSION_PATH_CA_FILE);
    EXPECT_EQ(m_manager.addLdapConnect(&server, true), VX_LDAP_SUCCESS);
    EXPECT_EQ(find(L"ann"), "ann;");
}

TEST_F(CertStoreMgrTest, ASilentServerIsGivenUpAndTheSearchGoesOn)
{
    m_root.issue("ann");
    store(VX_STORE_ADDRESSBOOK)->add(load("ann"));
    const LoopbackListener silent;
    // Plain LDAP waits for a reply, TLS for its handshake and the key server for an HTTP answer,
    // so each way of waiting needs its own limit.
    for (const VXUINT32 flags :
         {VX_CONNECT_LDAP, VX_CONNECT_LDAP | VX_CONNECT_SSL, VX_CONNECT_HTTP | VX_CONNECT_KEY_SERVER}) {
        useServer(silent.port(), flags).setTimeout(1);
        // Otherwise a status from the previous round could satisfy the check below.
        m_statuses.clear();
        EXPECT_EQ(find(L"ann"), "ann;");
        EXPECT_NE(m_statuses.back(), VX_LDAP_SUCCESS);
    }
}

TEST_F(CertStoreMgrTest, AsksAKeyServerWithAnEscapedName)
{
    std::promise<std::string> request;
    const LoopbackHttpServer server([&](const std::string& head, const std::string&) {
        // Keeps the request line alone. A promise can be set once, so a second request would make
        // this throw.
        request.set_value(head.substr(0, head.find('\r')));
        return LoopbackHttpServer::Reply{m_folder.read("Root.pem")};
    });
    useServer(server.port(), VX_CONNECT_HTTP | VX_CONNECT_KEY_SERVER);
    // Left as they are, "&" and "=" would add a second "op" parameter to the query. "Ä" is sent as
    // its two UTF-8 bytes, C3 and 84.
    EXPECT_EQ(find(L"Änn &op=index"), "");
    EXPECT_EQ(request.get_future().get(), "GET /pks/lookup?op=get&options=mr&search=%C3%84nn%20%26op%3Dindex HTTP/1.1");
}

} // namespace
