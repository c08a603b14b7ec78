/*
 * Converts private keys to and from password-protected PKCS #8. Both directions go through
 * OpenSSL's plain key structure and pass the passphrase as terminated text with its length, which
 * leaves the terminator out.
 */
#include "certs/x509/EncryptedKey.h"

#include "certs/x509/X509Handles.h"

#include <Arcavel/ByteWriter.h>

#include <openssl/pkcs12.h>

namespace {

using KeyInfo_Auto = AutoClose<PKCS8_PRIV_KEY_INFO, PKCS8_PRIV_KEY_INFO_free>;

// In place of an algorithm number, -1 makes PKCS8_encrypt use PBES2 with the cipher passed beside
// it.
constexpr int kPBES2 = -1;
constexpr int kSaltSize = 16;

} // namespace

VXBuffer vxEncryptPrivateKey(const EVP_PKEY* key, VXBytes passphrase)
{
    const KeyInfo_Auto info(EVP_PKEY2PKCS8(key));
    VX_CHECK_OPENSSL(info.get(), VX_E_CRYPTO_EXPORT_KEY);
    // With a null salt OpenSSL draws a random one of kSaltSize bytes, so encrypting the same key
    // twice gives different bytes.
    const X509_SIG_Auto encrypted(PKCS8_encrypt(kPBES2, EVP_aes_256_cbc(), vxTerminated(passphrase).chars(),
                                                static_cast<int>(passphrase.size()), nullptr, kSaltSize,
                                                VX_KEY_PROTECTION_ITERATIONS, info.get()));
    VX_CHECK_OPENSSL(encrypted.get(), VX_E_CRYPTO_EXPORT_KEY);
    return vxEncodeDER(encrypted.get(), i2d_X509_SIG);
}

EVP_PKEY_Auto vxDecryptPrivateKey(VXBytes encrypted, VXBytes passphrase)
{
    const OpenSSLScope scope;
    const auto envelope = vxDecodeDER<X509_SIG_Auto>(encrypted, d2i_X509_SIG);
    if (!envelope)
        return nullptr;
    const KeyInfo_Auto info(
        PKCS8_decrypt(envelope.get(), vxTerminated(passphrase).chars(), static_cast<int>(passphrase.size())));
    return EVP_PKEY_Auto(info ? EVP_PKCS82PKEY(info.get()) : nullptr);
}

VXSimpleSecureBuffer vxTerminated(VXBytes passphrase)
{
    VXSimpleSecureBuffer text(passphrase);
    ByteWriter(text).u8(0);
    return text;
}
