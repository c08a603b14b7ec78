#pragma once

#include "certs/directories/LdapLibrary.h"

#include <Arcavel/VXCertificateLdap.h>

/// One connection to an LDAP server. Results are LDAP codes. Not thread-safe.
class LdapConnection {
public:
    /// `caFile`, which may be null, replaces the authorities that the system trusts for TLS.
    VXINT32 open(const VXDirectoryAddress& address, VXCSTR caFile);

    /// Appends the values that the entries matching `filter` have for `attributes`. Without a base, the whole server is
    /// searched.
    VXINT32 search(const std::string& filter, std::span<const char* const> attributes, std::vector<VXBuffer>& values);

    /// `text` in UTF-8, so that it stands only for itself in a filter (RFC 4515).
    static std::string escape(VXCSTR text);

private:
    VXINT32 configure(const VXDirectoryAddress& address);
    VXINT32 configureTLS(VXCSTR caFile);
    VXINT32 logIn(const VXDirectoryAddress& address);
    VXINT32 findBases();
    VXINT32 searchBelow(const std::string& base, int scope, const std::string& filter,
                        std::span<const char* const> attributes, std::vector<VXBuffer>& values);
    VXBOOL setOption(int option, const void* value);

    struct Unbind {
        void operator()(LDAP* handle) const;
    };

    const LdapLibrary& m_ldap = LdapLibrary::get();
    std::unique_ptr<LDAP, Unbind> m_handle;
    timeval m_timeout{};
    std::vector<std::string> m_bases;
};
