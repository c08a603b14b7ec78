#pragma once

#include <Arcavel/VXCertConfigData.h>
#include <Arcavel/VXCertificateLdap.h>
#include <Arcavel/VXCertificateSearch.h>

#include <functional>
#include <vector>

/// Finds the certificates that the user names, in the configured stores, directories and key servers. Nothing is opened
/// before it is searched. Not thread-safe.
class CertStoreMgr {
public:
    /// @name What a certificate is wanted for
    /// With neither type flag, both types pass.
    /// @{
    static constexpr VXUINT32 FIND_ENCRYPTION = 0x1; ///< Otherwise for signatures.
    static constexpr VXUINT32 FIND_STRICT = 0x2; ///< Among local namesakes, prefer one that passes the strict check.
    static constexpr VXUINT32 FIND_X509 = 0x4;
    static constexpr VXUINT32 FIND_OPENPGP = 0x8;
    static constexpr VXUINT32 FIND_LOCAL_ONLY = 0x10;
    /// @}

    /// Is told the LDAP result of every attempt to connect, and of every search that fails.
    using StatusCallback = std::function<void(const VXLdapConnectData& record, VXINT32 status)>;
    /// Is told of each certificate found in a directory or on a key server that does not chain to a trusted root:
    /// anyone may have put it there. The user's own stores are taken as the user filled them.
    using UntrustedCallback = std::function<void(const VXCertificate& certificate)>;

    /// The list of `config` is read anew for every search, and connections stay open, so this may be repeated. Without
    /// a configuration the session's stores are searched. The session must outlive the searches.
    void initialize(VXSession* session, VXCertConfigData* config, StatusCallback onStatus = {},
                    UntrustedCallback onUntrusted = {});

    /// Makes `certificates` those of that name, mail address or key id that `isValidCert` accepts, from the first place
    /// that has any, and returns their number. A local store gives only its best: one that is valid now, then the
    /// newest.
    VXUINT32 findPublicCert(VXCSTR name, VXCertificateList& certificates, VXUINT32 flags, VXUINT32 strictRules);
    /// The best local certificate of that name that has a private key, or an empty pointer. `flags` name a type to
    /// prefer.
    VXCertificatePtr findPrivateCert(VXCSTR name, VXUINT32 flags = 0);
    /// Whether the certificate's type and key suit the `flags`. FIND_X509 with FIND_ENCRYPTION stands for a ZIP
    /// archive, which only has RSA recipients; for signatures the two type flags together accept nothing.
    static VXBOOL isValidCert(VXUINT32 flags, const VXCertificate* certificate);

    /// Drops the connection of the same name and, with `connect`, connects at once. Returns the LDAP result.
    VXINT32 addLdapConnect(VXLdapConnectData* record, VXBOOL connect);
    /// Drops all connections.
    void close() { m_connections.clear(); }

private:
    struct Connection {
        VXPtr<VXLdapConnectData> record;
        VXCertificateLdapPtr directory;
        VXINT32 status; ///< A server that could not be reached is not tried again.
    };

    std::vector<VXCertStoreDataPtr> enabledRecords() const;
    VXCertificateList searchLocal(VXCertStoreData* record, VXCSTR name, VXUINT32 mask) const;
    VXCertificateList searchDirectory(VXLdapConnectData& record, VXCSTR name, VXUINT32 flags);
    const Connection& connectionTo(VXLdapConnectData& record);
    /// Of the certificates that `name` finds: one that fits, then one that a store lists by that name, then one that
    /// is trusted, and so on down to the latest.
    VXCertificatePtr best(VXCSTR name, const VXCertificateList& candidates, VXUINT32 flags, VXUINT32 strictRules) const;
    void report(const VXLdapConnectData& record, VXINT32 status) const;
    void reportUntrusted(const VXCertificateList& certificates) const;

    VXSession* m_session = nullptr;
    VXPtr<VXCertConfigData> m_config;
    StatusCallback m_onStatus;
    UntrustedCallback m_onUntrusted;
    std::vector<Connection> m_connections;
};
