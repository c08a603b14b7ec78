#pragma once

#include <Arcavel/VXCertificateSearch.h>
#include <Arcavel/VXSession.h>

/// Where an option set finds certificates: its session, and a search over that session's stores.
class CertificateSource {
public:
    /// Without a `search`, one is made when it is first needed, which in most runs is never.
    CertificateSource(VXSession* session, VXCertificateSearch* search) : m_session(session), m_search(search) {}

    VXSession* session() const { return m_session; }
    void setSession(VXSession* session) { m_session = session; }

    VXCertificateSearch& search()
    {
        if (!m_search)
            m_search = vxCreateCertificateSearch(m_session);
        return *m_search;
    }

private:
    VXPtr<VXSession> m_session;
    VXCertificateSearchPtr m_search;
};
