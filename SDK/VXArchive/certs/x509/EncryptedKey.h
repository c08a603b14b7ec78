#pragma once

#include "crypto/OpenSSL.h"

/// What a passphrase costs to try, in the database and in exported files.
inline constexpr int VX_KEY_PROTECTION_ITERATIONS = 100'000;

/// A private key as DER PKCS #8 under PBES2 with AES-256. The passphrase may be empty.
VXBuffer vxEncryptPrivateKey(const EVP_PKEY* key, VXBytes passphrase);
/// Takes any scheme that OpenSSL knows. Empty for a wrong passphrase or malformed bytes.
EVP_PKEY_Auto vxDecryptPrivateKey(VXBytes encrypted, VXBytes passphrase);

/// A passphrase as the terminated text that some OpenSSL functions want; never null.
VXSimpleSecureBuffer vxTerminated(VXBytes passphrase);
