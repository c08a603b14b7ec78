#pragma once

#include "core/SharedLibrary.h"

#include <Arcavel/ErrorCodes.h>

#include <ldap.h>

/// The functions of the OpenLDAP client, which is loaded only for runs that use a directory.
struct LdapLibrary {
    /// Loads it on first use; raises VX_E_CERT_OPEN_STORE when it is not installed. Thread-safe.
    static const LdapLibrary& get();

    // Version 2.5 alone has its number in its name.
    const SharedLibrary library{LDAP_VENDOR_VERSION_MINOR == 5 ? "libldap-2.5.so.0" : "libldap.so.2",
                                VX_E_CERT_OPEN_STORE};
    VX_IMPORT(library, ldap_initialize);
    VX_IMPORT(library, ldap_unbind_ext);
    VX_IMPORT(library, ldap_get_option);
    VX_IMPORT(library, ldap_set_option);
    VX_IMPORT(library, ldap_sasl_bind_s);
    VX_IMPORT(library, ldap_sasl_interactive_bind_s);
    VX_IMPORT(library, ldap_search_ext);
    VX_IMPORT(library, ldap_result);
    VX_IMPORT(library, ldap_parse_result);
    VX_IMPORT(library, ldap_abandon_ext);
    VX_IMPORT(library, ldap_first_entry);
    VX_IMPORT(library, ldap_next_entry);
    VX_IMPORT(library, ldap_get_values_len);
    VX_IMPORT(library, ldap_value_free_len);
    VX_IMPORT(library, ldap_msgfree);
    VX_IMPORT(library, ldap_memfree);
    VX_IMPORT(library, ldap_err2string);
    // Part of liblber, which libldap brings along.
    VX_IMPORT(library, ber_sockbuf_ctrl);
};
