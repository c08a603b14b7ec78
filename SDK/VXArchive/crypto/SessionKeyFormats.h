#pragma once

#include <Arcavel/VXCryptoProvider.h>

// A session key as it is stored for one recipient: the CryptoAPI simple blob of a ZIP archive, or the public-key
// encrypted session key packet of an OpenPGP message (RFC 4880, 5.1). `transform` is the recipient key's, made for
// that format.

VXBuffer exportKeyZIP(VXDataTransform& transform, const VXCryptoKey& key);
/// The algorithm of the key in a blob; raises VX_E_INVALID_PARAMETER unless the header is that of an RSA blob.
VXUINT32 validateHeaderCAPI(VXBytes blob);
VXCryptoKeyPtr importKeyZIP(const VXCryptoProvider& provider, VXDataTransform& transform, VXBytes blob);

/// The whole packet, for the key with this id and public-key algorithm number.
VXBuffer exportKeyPGP(VXDataTransform& transform, const VXCryptoKey& key, VXBytes keyId, VXBYTE publicAlgorithm);
/// Whether a packet body may be meant for this key: it names the key, or no key at all.
VXBOOL validateHeaderPGP(VXBytes body, VXBytes keyId, VXBYTE publicAlgorithm);
/// Raises VX_E_CRYPTO_IMPORT_KEY when what was decrypted is no session key.
VXCryptoKeyPtr importKeyPGP(const VXCryptoProvider& provider, VXDataTransform& transform, VXBytes body);
