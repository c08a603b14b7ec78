#include "options/LdapConnectData.h"

#include "options/FieldTable.h"

#include <Arcavel/VXCertificateLdap.h>

struct LdapConnectData::Layout {
    static constexpr FieldTable kFields{
        Field("name", &LdapConnectData::m_name, codec::kUtf8),
        Field("description", &LdapConnectData::m_description, codec::kUtf8),
        Field("flags", &LdapConnectData::m_flags, codec::kHex, VX_STORE_DATA_ENABLED),
        Field("server", &LdapConnectData::m_server, codec::kUtf8),
        Field("port", &LdapConnectData::m_port, codec::kDecimal, VX_PORT_LDAP),
        Field("user", &LdapConnectData::m_user, codec::kUtf8),
        Field("password", &LdapConnectData::m_password, codec::kPassword).removedWhenEmpty(),
        Field("base", &LdapConnectData::m_base, codec::kUtf8),
        Field("timeout", &LdapConnectData::m_timeout, codec::kDecimal),
        Field("connect_flags", &LdapConnectData::m_connectFlags, codec::kDecimal),
    };
};

void LdapConnectData::clear()
{
    Layout::kFields.reset(*this);
}

void LdapConnectData::loadXML(const VXXMLElement& element, VXUINT32 flags)
{
    clear();
    Layout::kFields.load(*this, element, {flags});
}

void LdapConnectData::saveXML(VXXMLElement& element) const
{
    Layout::kFields.save(*this, element);
}

void LdapConnectData::setPort(VXUINT32 port)
{
    m_port = port != 0 ? port : VX_PORT_LDAP;
}

void LdapConnectData::getLogin(VXString& user, VXString& password) const
{
    user = m_user;
    password = m_password;
}

void LdapConnectData::setLogin(VXCSTR user, VXCSTR password)
{
    m_user = user;
    m_password = VXSimpleSecureString(password);
}
