#pragma once

#include "support/TempFolder.h"

/// A certificate authority run by the `openssl` command. The certificate of NAME is "NAME.pem" in the folder, with the
/// common name NAME, and its key is "NAME.key".
class TestAuthority {
public:
    struct Request {
        std::string extensions = "basicConstraints=CA:FALSE"; ///< Lines of an OpenSSL configuration.
        std::string subject;                                  ///< In place of the common name alone.
        std::string key = "rsa:1024";
        std::string start = "20200101000000Z";
        std::string end = "20900101000000Z";
    };

    static constexpr char kAuthority[] = "basicConstraints=critical,CA:TRUE\nkeyUsage=keyCertSign,cRLSign";

    /// Makes the authority's own certificate: signed by `parent`, or without one by itself.
    TestAuthority(const TempFolder& folder, std::string name, const TestAuthority* parent = nullptr);

    void issue(const std::string& name, const Request& request) const { certify(name, request, ""); }
    void issue(const std::string& name) const { issue(name, Request()); }
    void revoke(const std::string& name) const;
    /// Writes the CRL to the authority's name with ".crl".
    void publishCRL() const;
    /// What `openssl ocsp` answers to a DER request, signed with the key of `signer`.
    std::string answerOcsp(std::string_view request, const std::string& signer) const;

private:
    void certify(const std::string& name, const Request& request, const std::string& options) const;
    void runCA(const std::string& options) const;

    const TempFolder& m_folder;
    const std::string m_name;
};
