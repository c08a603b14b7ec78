#pragma once

#include <Arcavel/VXCertificate.h>

/// @name How a directory or key server is reached
/// @{
inline constexpr VXUINT32 VX_CONNECT_LDAP = 0x1;
inline constexpr VXUINT32 VX_CONNECT_GSS = 0x2; ///< Logs in with the user's Kerberos ticket.
inline constexpr VXUINT32 VX_CONNECT_SSL = 0x4;
inline constexpr VXUINT32 VX_CONNECT_HTTP = 0x8;
inline constexpr VXUINT32 VX_CONNECT_NO_REFERRALS = 0x10;
inline constexpr VXUINT32 VX_CONNECT_KEY_SERVER = 0x8000; ///< It holds OpenPGP keys, not X.509 certificates.
/// @}

inline constexpr VXUINT32 VX_PORT_LDAP = 389;
inline constexpr VXUINT32 VX_PORT_LDAPS = 636;
inline constexpr VXUINT32 VX_PORT_KEY_SERVER = 11371;

/// @name The LDAP result codes that callers tell apart; HTTP failures are mapped to them
/// @{
inline constexpr VXINT32 VX_LDAP_SUCCESS = 0;
inline constexpr VXINT32 VX_LDAP_INVALID_CREDENTIALS = 49;
inline constexpr VXINT32 VX_LDAP_SERVER_DOWN = -1;
/// @}

struct VXDirectoryAddress {
    VXString server;   ///< Empty for the LDAP library's default.
    VXUINT32 port = 0; ///< 0 for the protocol's own.
    VXString user;
    VXSimpleSecureString password;
    VXString base;
    VXUINT32 timeout = 0; ///< In seconds; 0 for the default.
    VXUINT32 flags = VX_CONNECT_LDAP;
};

/// Looks certificates up in one LDAP directory or on one key server. Results are LDAP codes. Not thread-safe.
class VXCertificateLdap : public VXInterface<VXCertificateLdap, VX_IID_CERTIFICATE_LDAP> {
public:
    /// Drops any earlier connection, connects and logs in. An HTTP server is not contacted before the first search.
    virtual VXINT32 connect(const VXDirectoryAddress& address) = 0;
    /// Appends the certificates that are filed under a name, a mail address or a key id. Finding none is a success.
    virtual VXINT32 find(VXCSTR name, VXCertificateList& found) = 0;
    virtual void close() = 0;
};

using VXCertificateLdapPtr = VXPtr<VXCertificateLdap>;

VXCertificateLdapPtr vxCreateCertificateLdap(VXSession* session);
/// The LDAP library's text for a result code.
VXString vxGetLdapErrorText(VXINT32 result);
