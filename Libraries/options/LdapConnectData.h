#pragma once

#include "options/CertStoreData.h"

class VXXMLElement;

/// The element "ldap_connect".
class LdapConnectData final : public VXInterface<LdapConnectData, VX_IID_LDAP_CONNECT_DATA_IMPL,
                                                 CertStoreData<VXLdapConnectData, VX_STORE_DATA_LDAP>> {
public:
    LdapConnectData() { clear(); }

    void clear();
    void loadXML(const VXXMLElement& element, VXUINT32 flags);
    void saveXML(VXXMLElement& element) const;

    VXCSTR getServer() const override { return m_server; }
    void setServer(VXCSTR server) override { m_server = server; }
    VXUINT32 getPort() const override { return m_port; }
    void setPort(VXUINT32 port) override;
    void getLogin(VXString& user, VXString& password) const override;
    void setLogin(VXCSTR user, VXCSTR password) override;
    VXCSTR getBase() const override { return m_base; }
    void setBase(VXCSTR base) override { m_base = base; }
    VXUINT32 getTimeout() const override { return m_timeout; }
    void setTimeout(VXUINT32 timeout) override { m_timeout = timeout; }
    VXUINT32 getConnectFlags() const override { return m_connectFlags; }
    void setConnectFlags(VXUINT32 flags) override { m_connectFlags = flags; }

private:
    struct Layout;

    VXString m_server;
    VXUINT32 m_port = 0;
    VXSimpleSecureString m_user;
    VXSimpleSecureString m_password;
    VXString m_base;
    VXUINT32 m_timeout = 0;
    VXUINT32 m_connectFlags = 0;
};
