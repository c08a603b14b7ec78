#pragma once

#include <Arcavel/VXArchiveType.h>
#include <Arcavel/VXSecurityInformation.h>

#include <map>

class VXArchiveItem;

/// The lines of the log option Security, which say how an item or an archive is encrypted and who signed it.
/// Without that option it keeps and prints nothing.
class SecurityReport {
public:
    explicit SecurityReport(VX_ARCHIVE_TYPE archiveType);

    /// Keeps what the engine tells about an item, or about the archive for null, until that is reported.
    void setObject(const VXArchiveItem* item, VXUINT32 objectId, VXObject* object);
    void report(const VXArchiveItem* item, bool encrypting);

private:
    struct Facts {
        VXPtr<VXEncryptionInformation> encryption;
        VXPtr<VXAuthenticationInformation> authentication;
    };

    void reportEncryption(const VXArchiveItem* item, const VXEncryptionInformation* information, bool encrypting) const;

    const VX_ARCHIVE_TYPE m_archiveType;
    const bool m_enabled;
    std::map<const VXArchiveItem*, Facts> m_facts;
};
