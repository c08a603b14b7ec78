#pragma once

#include "VXCertTool/Options.h"

#include <Arcavel/VXListeners.h>

#include <optional>

namespace certtool {

/// The passphrase for a request of VX_PASSWORD bits about `name`, which may be null: from -passin or -passout, or else
/// from the terminal, where a new one is asked for twice. It is terminated, and may be empty. Nothing when a new one
/// was to be typed and the input ended before a key came: nobody is there to choose it.
std::optional<VXSimpleSecureBuffer> vxGetPass(const Options& options, VXCSTR name, VXUINT32 request);

/// Answers the engine's requests for the passphrases of keys and files.
class CertToolPass final : public VXPasswordListener {
public:
    explicit CertToolPass(Options options) : m_options(std::move(options)) {}

    VXUINT32 onNeedPassword(VXArchiveRootFolder* root, const VXStat& stat, VXUINT32 request, VXUINT32 kind,
                            VXUINT32 retry, VXBuffer& password, VXPtr<VXCertificateStore>* recipients) override;

private:
    const Options m_options;
};

} // namespace certtool
