#pragma once

#include <Arcavel/VXListeners.h>

class ZipOptions;

/// Supplies the passphrase of private keys: that of the KeyPassphrase option, or else one that is asked for once and
/// kept in the settings.
class CertPassListener final : public VXPasswordListener {
public:
    explicit CertPassListener(ZipOptions& options) : m_options(options) {}

    VXUINT32 onNeedPassword(VXArchiveRootFolder* root, const VXStat& stat, VXUINT32 request, VXUINT32 kind,
                            VXUINT32 retry, VXBuffer& password, VXPtr<VXCertificateStore>* recipients) override;

private:
    void askForPassphrase(const VXString& name, VXUINT32 subject);

    ZipOptions& m_options;
};
