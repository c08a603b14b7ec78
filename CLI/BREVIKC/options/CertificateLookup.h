#pragma once

#include <Arcavel/VXCertificate.h>

class CertStoreMgr;
class ZipOptions;

/// What searches the configured stores, directories and key servers. Set up on first use after each configuration load.
CertStoreMgr& getCertStoreMgr(ZipOptions& options);

/// The certificates for which a user who gives `name` wants to encrypt. With `report`, warns unless there is just one.
VXCertificateList findRecipients(ZipOptions& options, const VXString& name, bool report);

/// Whether a public-key hash or an OpenPGP key id belongs to a recipient that VerifyRecipient has named.
bool findVerifyRecipientKey(ZipOptions& options, VXBytes key);
