#pragma once

#include <Arcavel/VXListeners.h>

class ZipOptions;

/// Supplies the passphrase and the recipients of an archive's items. A passphrase that is needed for decrypting and
/// was not given is asked for once, and kept in the settings.
class PasswordListener final : public VXPasswordListener {
public:
    explicit PasswordListener(ZipOptions& options) : m_options(options) {}

    VXUINT32 onNeedPassword(VXArchiveRootFolder* root, const VXStat& stat, VXUINT32 request, VXUINT32 kind,
                            VXUINT32 retry, VXBuffer& password, VXPtr<VXCertificateStore>* recipients) override;

private:
    void askForPassword(const VXString& itemName);
    VXPtr<VXCertificateStore> collectRecipients() const;

    ZipOptions& m_options;
};
