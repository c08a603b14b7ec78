#pragma once

#include "support/TestAuthority.h"
#include "support/Testing.h"

#include <Arcavel/VXCertificateStore.h>
#include <Arcavel/VXListeners.h>
#include <Arcavel/VXSession.h>

/// Gives fixed passphrases, and counts the questions.
class KeyPassphrases final : public VXPasswordListener {
public:
    VXUINT32 onNeedPassword(VXArchiveRootFolder*, const VXStat&, VXUINT32 request, VXUINT32, VXUINT32,
                            VXBuffer& password, VXPtr<VXCertificateStore>*) override;

    std::string existing;
    std::string fresh = "stored";
    int questions = 0;
};

/// A session whose database and key rings lie in a temporary folder, and an authority named "Root".
class CertificateTest : public testing::Test {
protected:
    CertificateTest();

    /// Another session on the same files, as a later run would have it.
    void restart();
    VXCertificateStorePtr store(VXUINT32 flags) const { return vxCreateCertificateStore(m_session, flags); }
    VXCertificateStorePtr readFile(const std::string& file, const std::string& keyFile = {}) const;
    /// The certificate that an authority issued under `name`.
    VXCertificatePtr load(const std::string& name) const;
    VXCertificatePtr loadWithKey(const std::string& name) const;

    /// The display names, each followed by a semicolon.
    static std::string namesOf(const VXCertificateList& certificates);
    static std::string namesIn(const VXCertificateStore* store, VXUINT32 flags = VX_CERTS_ALL);

    /// Whether `holder` signs what `peer` verifies, and unwraps what `peer` wraps.
    void expectKeyWorks(VXCertificate* holder, VXCertificate* peer, VXUINT32 flags = 0) const;

    const TempFolder m_folder;
    const TestAuthority m_root{m_folder, "Root"};
    const VXPtr<KeyPassphrases> m_passphrases = vxMake<KeyPassphrases>();
    VXPtr<VXSession> m_session;
};
