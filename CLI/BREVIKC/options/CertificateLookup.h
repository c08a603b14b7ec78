#pragma once

#include <Arcavel/VXCertificateStore.h>

class CertStoreMgr;
class ZipOptions;

/// Before the value of an option that names a certificate, says that it names a file.
inline constexpr char kCertificateFileMark = '#';

/// The two lengths of an OpenPGP key id, in bytes.
inline constexpr std::size_t kKeyIdSize = 8;
inline constexpr std::size_t kShortKeyIdSize = 4;

/// What searches the configured stores, directories and key servers. Set up on first use after each configuration load.
CertStoreMgr& getCertStoreMgr(ZipOptions& options);

/// Adds the certificates on PKCS #11 tokens to the user's own, if the settings ask for that.
void loadCertificateStorePKCS11(ZipOptions& options);

/// Empty when the file cannot be read.
VXCertificateStorePtr openCertificateFile(const ZipOptions& options, const char* fileName);

/// The CertStoreMgr flags of the certificates for which the archive type can be encrypted.
VXUINT32 getRecipientKinds(const ZipOptions& options);
bool hasRecipients(const ZipOptions& options);

/// The certificates for which a user who gives `name` wants to encrypt. With `report`, warns unless there is just one.
VXCertificateList findRecipients(ZipOptions& options, const VXString& name, bool report);

/// Whether a public-key hash or an OpenPGP key id belongs to a recipient that VerifyRecipient has named.
bool findVerifyRecipientKey(ZipOptions& options, VXBytes key);
