#pragma once

#include <Arcavel/VXCertificateStore.h>
#include <Arcavel/VXCryptoAlg.h>
#include <Arcavel/VXDate.h>

/// An RSA private key that lives outside the engine, such as on a token. Blocks are big-endian.
class VXPrivateKey : public virtual VXObject {
public:
    /// @name `PublicData::pgpFlags`
    /// @{
    static constexpr VXUINT32 PGP_SERIAL_IS_TEXT = 0x1;
    static constexpr VXUINT32 PGP_VERSION_4 = 0x2;
    static constexpr VXUINT32 PGP_GENERAL_RSA = 0x4; ///< A key that only encrypts is not marked as such.
    /// @}

    struct ID {
        VXString name;
        VXString altName;
        VXBuffer serial;
        VXBuffer keyHash;
    };

    /// What is public of the key: its certificate, or else the key itself with a name and a serial.
    struct PublicData : ID {
        static constexpr VXUINT64 kDefaultExpiry = 0x7FFFFFFF;

        VXUINT32 type = VX_CERT_TYPE_OPENPGP; ///< What it is to be shown as.
        VXBuffer certData;
        VXUINT32 keyUsage = VX_KEY_USAGE_KEY_ENCIPHERMENT;
        VXUINT32 keyAlgorithm = VX_ALG_TYPE_RSA;
        VXBuffer publicKey; ///< In a form that `vxCreatePublicKey` takes.
        VXUINT32 pgpFlags = 0;
        VXDate notBefore;
        VXDate notAfter{kDefaultExpiry};
    };

    enum EXPORT_FORM : VXUINT32 {
        EXPORT_NOTHING = 0,
        EXPORT_DER_KEY = 1,
        EXPORT_CERTIFICATE = 2, ///< Data from which `vxCreateCertificate` makes a certificate with the key.
    };

    // These return the size of the result in `out`, or 0 when the key cannot do the work itself.
    virtual VXUINT32 decrypt(VXSession* session, VXBytes block, VXBuffer& out, const PublicData& key,
                             VXUINT32 flags) = 0;
    virtual VXUINT32 sign(VXSession* session, VXUINT32 hashAlg, VXBytes digestInfo, VXBuffer& out,
                          const PublicData& key) = 0;
    /// Hands over a key that cannot do the work itself.
    virtual EXPORT_FORM exportPrivate(VXSession* session, const PublicData& key, VXBuffer& out) = 0;
};

/// A certificate whose private operations go to `privateKey`, which may be null.
VXCertificatePtr vxCreateCertificateEx(VXSession* session, const VXPrivateKey::PublicData& data,
                                       VXPrivateKey* privateKey);

/// Whether a "pkcs11.cfg", in the user's folder or else beside the program, names a module that could be loaded.
VXBOOL vxIsEnabledPKCS11(VXSession* session);
/// The files that were not loaded, one line each: the file and why. A "pkcs11.cfg" and the modules that it names are
/// used only when nobody but root and the user can change them or a folder above them, and a module only when it is
/// named by an absolute path and offers every function that is needed. Files that do not exist are left out.
std::vector<VXString> vxGetRefusedPKCS11();
/// The RSA certificates on all tokens of those modules; empty when there are none. PINs are asked of the session's
/// key-password listener when a key is first used.
VXCertificateStorePtr vxCreateCertificateStorePKCS11(VXSession* session);
/// Lets go of the modules; each is unloaded once none of its certificates is left. May be called at any time.
void vxReleasePKCS11();
