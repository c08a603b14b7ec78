/*
 * Looks up X.509 certificates and OpenPGP keys by name, in an LDAP directory or on a key server
 * that speaks HTTP. connect() has to succeed first and records the address; find() then derives
 * the transport, the filter and the decoding from that address's flags. Both transports fill a
 * list of raw values and report LDAP codes, so the steps after the query are shared. close()
 * returns the object to its unconnected state.
 */
#include "certs/directories/LdapConnection.h"
#include "certs/stores/CertificateSet.h"
#include "certs/x509/X509CertOpenSSL.h"
#include "net/CurlTransfer.h"
#include "net/HttpClient.h"

#include <Arcavel/VXCertificateStore.h>
#include <Arcavel/VXOpenPGPKey.h>
#include <Arcavel/VXSession.h>

#include <optional>

namespace {

constexpr const char* kCertificateAttributes[] = {"userCertificate;binary", "userCertificate"};
constexpr const char* kKeyAttributes[] = {"pgpKey", "pgpKeyV2"};

bool isMailAddress(std::wstring_view name)
{
    return name.find(L'.', name.find(L'@')) != name.npos;
}

std::string certificateFilter(VXCSTR name)
{
    return (isMailAddress(name) ? "(mail=" : "(cn=") + LdapConnection::escape(name) + ")";
}

// A key ID is matched exactly, and any other name as a part of a user ID. An ID of full length is
// looked for among subkeys too, a shorter one only in pgpKeyID.
std::string keyFilter(VXCSTR name)
{
    const std::string keyId = vxNarrow(vxKeyIdOfName(name));
    if (keyId.empty())
        return "(pgpUserID=*" + LdapConnection::escape(name) + "*)";
    const bool isLong = keyId.size() == 2 * VX_PGP_KEY_ID_SIZE;
    return isLong ? "(|(pgpCertID=" + keyId + ")(pgpSubKeyID=" + keyId + "))" : "(pgpKeyID=" + keyId + ")";
}

VXINT32 resultOfHttpStatus(long status)
{
    switch (status) {
    case HttpResponse::kOK:
    // A key server that has no match answers 404, which is a search that succeeded with no values,
    // not a failure.
    case HttpResponse::kNotFound:
        return LDAP_SUCCESS;
    case HttpResponse::kUnauthorized:
    case HttpResponse::kForbidden:
        return LDAP_INVALID_CREDENTIALS;
    // Not a status that HTTP knows: no answer came.
    case 0:
        return LDAP_SERVER_DOWN;
    default:
        return LDAP_OTHER;
    }
}

class CertificateLdap final : public VXCertificateLdap {
public:
    explicit CertificateLdap(VXSession* session) : m_session(session) {}

    VXINT32 connect(const VXDirectoryAddress& address) override;
    VXINT32 find(VXCSTR name, VXCertificateList& found) override;
    void close() override;

private:
    VXINT32 fetchOverHttp(VXCSTR name, std::vector<VXBuffer>& blocks) const;
    VXCertificateList keysNamed(VXCSTR name, const std::vector<VXBuffer>& blocks) const;
    VXCertificateList certificatesOf(const std::vector<VXBuffer>& values) const;

    const VXWeakPtr<VXSession> m_session;
    // Set only once connect() has succeeded; find() raises while it is empty, even if a failed
    // attempt left an object in m_connection.
    std::optional<VXDirectoryAddress> m_address;
    // Stays empty for HTTP, where each find() makes a request of its own. find() chooses the
    // transport by this.
    std::optional<LdapConnection> m_connection;
};

VXINT32 CertificateLdap::connect(const VXDirectoryAddress& address)
{
    // Dropped before the new attempt, so that after a failure find() cannot go on with the
    // previous server.
    close();
    VXINT32 result = LDAP_SUCCESS;
    // The session may have ended before its directories: then no file of authorities is named.
    const VXPtr<VXSession> session = m_session.get();
    // Over HTTP there is nothing to open, so a server that cannot be reached shows only in find().
    if (!(address.flags & VX_CONNECT_HTTP))
        result = m_connection.emplace().open(address, session ? session->getPath(VX_SESSION_PATH_CA_FILE) : nullptr);
    if (result == LDAP_SUCCESS)
        m_address = address;
    return result;
}

void CertificateLdap::close()
{
    m_connection.reset();
    m_address.reset();
}

VXINT32 CertificateLdap::find(VXCSTR name, VXCertificateList& found)
{
    VX_RAISE_IF(VXString::length(name) == 0, VX_E_INVALID_PARAMETER);
    VX_RAISE_IF(!m_address, VX_E_INVALID_SEQUENCE);
    const bool keyServer = m_address->flags & (VX_CONNECT_KEY_SERVER | VX_CONNECT_HTTP);
    std::vector<VXBuffer> values;
    VXINT32 result = LDAP_SUCCESS;
    if (!m_connection)
        result = fetchOverHttp(name, values);
    else if (keyServer)
        result = m_connection->search(keyFilter(name), kKeyAttributes, values);
    else
        result = m_connection->search(certificateFilter(name), kCertificateAttributes, values);

    // Done after a failure too: if the search below a second base fails, what the first one gave
    // is still appended, and the result tells of the failure.
    const VXCertificateList certificates = keyServer ? keysNamed(name, values) : certificatesOf(values);
    found.insert(found.end(), certificates.begin(), certificates.end());
    return result;
}

/// The HTTP key server protocol, HKP.
VXINT32 CertificateLdap::fetchOverHttp(VXCSTR name, std::vector<VXBuffer>& blocks) const
{
    const VXDirectoryAddress& address = *m_address;
    const VXString keyId = vxKeyIdOfName(name);
    std::string url = (address.flags & VX_CONNECT_SSL ? "https://" : "http://") +
                      vxHostAndPort(address.server, address.port ? address.port : VX_PORT_KEY_SERVER);
    // A key ID is sent with 0x before its digits, which tells the server not to take it for words
    // of a user ID. Escaping keeps a character such as & from ending the parameter.
    url += "/pks/lookup?op=get&options=mr&search=" +
           CurlTransfer::escape(vxNarrow(keyId.isEmpty() ? VXString(name) : VXString(L"0x") + keyId, VX_CP_UTF8));

    const HttpResponse response = vxHttpRequest(
        m_session.get(), {.url = url, .user = address.user, .password = address.password, .timeout = address.timeout});
    if (response.isOK())
        blocks.push_back(response.body);
    return resultOfHttpStatus(response.status);
}

/// A key server answers with every key that has the words somewhere, and anyone can upload one.
VXCertificateList CertificateLdap::keysNamed(VXCSTR name, const std::vector<VXBuffer>& blocks) const
{
    CertificateSet keys;
    for (const VXBuffer& block : blocks) {
        const VXCertificateStorePtr store = block.isEmpty() ? nullptr : vxCreateCertificate(m_session.get(), block);
        for (const VXCertificatePtr& key : store ? store->getCertificates(VX_CERTS_OPENPGP) : VXCertificateList()) {
            // So the name is checked again here, on the keys themselves.
            if (key->hasName(name))
                keys.insert(key);
        }
    }
    return keys.list();
}

VXCertificateList CertificateLdap::certificatesOf(const std::vector<VXBuffer>& values) const
{
    CertificateSet certificates;
    for (const VXBuffer& der : values) {
        // A value that does not decode is passed over, so that it does not cost the caller the
        // others.
        if (const VXCertificatePtr certificate = X509CertOpenSSL::decode(m_session.get(), der))
            certificates.insert(certificate);
    }
    return certificates.list();
}

} // namespace

VXCertificateLdapPtr vxCreateCertificateLdap(VXSession* session)
{
    VX_RAISE_IF(!session, VX_E_INVALID_PARAMETER);
    return vxMake<CertificateLdap>(session);
}
