#pragma once

#include "BREVIKC/commands/listeners/SilentListener.h"

class ZipOptions;

/// Watches the session keys of an OpenPGP message for one that is addressed to a key that VerifyRecipient has named.
class PGPVerifyRecipient final : public SilentListener {
public:
    explicit PGPVerifyRecipient(ZipOptions& options) : m_options(options) {}

    bool isFound() const { return m_found; }

    void setObject(VXArchiveRootFolder* root, VXArchiveItem* item, VX_PROGRESS kind, VXUINT32 objectId,
                   VXObject* object) override;

private:
    ZipOptions& m_options;
    bool m_found = false;
};
