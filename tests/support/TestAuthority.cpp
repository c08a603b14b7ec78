/*
 * Drives `openssl ca` with a small database kept in the test's folder. The constructor writes
 * index, serial and configuration before the first certificate is made, and later issues,
 * revocations and OCSP answers all go through that same index. The folder is held by reference, so
 * it must outlive the authority.
 */
#include "support/TestAuthority.h"

TestAuthority::TestAuthority(const TempFolder& folder, std::string name, const TestAuthority* parent)
    : m_folder(folder), m_name(std::move(name))
{
    folder.write(m_name + ".index", "");
    folder.write(m_name + ".serial", "80F0\n");
    folder.write(
        m_name + ".cnf",
        "[ca]\ndefault_ca=own\n[own]\ndatabase=" + m_name + ".index\nserial=" + m_name +
            ".serial\nnew_certs_dir=.\ndefault_md=sha256\ndefault_crl_days=30\nunique_subject=no\npolicy=any\n[any]\n");
    // A parent records this certificate in its own index; without one, the authority signs with
    // the key that certify() has just made.
    if (parent)
        parent->issue(m_name, {kAuthority});
    else
        certify(m_name, {kAuthority}, "-selfsign");
}

void TestAuthority::certify(const std::string& name, const Request& request, const std::string& options) const
{
    // The names of the request files are fixed, so each call overwrites those of the last, and
    // calls in one folder must not overlap.
    m_folder.write("request.ext", request.extensions + "\n");
    m_folder.run("openssl req -new -utf8 -noenc -out request.csr -keyout '" + name + ".key' -newkey " + request.key +
                 " -subj '" + (request.subject.empty() ? "/CN=" + name : request.subject) + "' 2>/dev/null");
    runCA("-preserveDN -notext -in request.csr -extfile request.ext -startdate " + request.start + " -enddate " +
          request.end + " -out '" + name + ".pem' " + options);
}

void TestAuthority::revoke(const std::string& name) const
{
    runCA("-revoke '" + name + ".pem'");
}

void TestAuthority::publishCRL() const
{
    runCA("-gencrl -out " + m_name + ".crl");
}

std::string TestAuthority::answerOcsp(std::string_view request, const std::string& signer) const
{
    m_folder.write("ocsp.request", request);
    m_folder.run("openssl ocsp -reqin ocsp.request -respout ocsp.response -index " + m_name + ".index -CA " + m_name +
                 ".pem -rsigner " + signer + ".pem -rkey " + signer + ".key");
    return m_folder.read("ocsp.response");
}

void TestAuthority::runCA(const std::string& options) const
{
    m_folder.run("openssl ca -batch -config " + m_name + ".cnf -cert " + m_name + ".pem -keyfile " + m_name + ".key " +
                 options + " 2>/dev/null");
}
