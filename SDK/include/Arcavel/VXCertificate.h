#pragma once

#include <Arcavel/VXObjectIterator.h>

class VXCertificateStore;
class VXDate;
class VXHash;
class VXKeyPair;
class VXSession;

enum VX_CERT_TYPE : VXUINT32 {
    VX_CERT_TYPE_X509 = 1,
    VX_CERT_TYPE_OPENPGP = 2,
};

/// @name The items of a certificate or CRL
/// A selector is one of these, plus options.
/// @{
inline constexpr VXUINT32 VX_CERT_ITEM_MASK = 0xFFFF0000;
/// Text: the friendly name, or else the subject's simple name.
inline constexpr VXUINT32 VX_CERT_DISPLAY_NAME = 0;
/// Blob: the DER name. Text: "type=value" lines between CR LF, the most specific first; a mail address is "E=".
inline constexpr VXUINT32 VX_CERT_SUBJECT = 0x10000;
inline constexpr VXUINT32 VX_CERT_ISSUER = 0x20000;
/// Blob: least significant byte first, with a zero byte at the end when the top bit is set.
inline constexpr VXUINT32 VX_CERT_SERIAL = 0x30000;
inline constexpr VXUINT32 VX_CERT_NOT_BEFORE = 0x40000;
inline constexpr VXUINT32 VX_CERT_NOT_AFTER = 0x50000;
/// Blob: the SHA-1 of the whole encoding.
inline constexpr VXUINT32 VX_CERT_THUMBPRINT = 0x60000;
/// Blob: the bits of the key; PKCS #1 for RSA.
inline constexpr VXUINT32 VX_CERT_PUBLIC_KEY = 0x80000;
/// Blob: the SHA-1 of the DER SubjectPublicKeyInfo, by which archives name their recipients.
inline constexpr VXUINT32 VX_CERT_PUBLIC_KEY_HASH = 0x90000;
/// Number: 16 bits of VX_KEY_USAGE. Absent when the certificate does not restrict its key.
inline constexpr VXUINT32 VX_CERT_KEY_USAGE = 0xB0000;
/// Text.
inline constexpr VXUINT32 VX_CERT_EMAIL = 0xC0000;
/// Number: 32 bits of VX_KEY_ROLE.
inline constexpr VXUINT32 VX_CERT_KEY_ROLES = 0xD0000;
/// Blob: the 8 bytes of an OpenPGP key's own id; for X.509 the last 8 of the public-key hash.
inline constexpr VXUINT32 VX_CERT_KEY_ID = 0xF0000;
/// Text: "RSA", "DSA", "Elgamal", "ECC" or "Unknown".
inline constexpr VXUINT32 VX_CERT_KEY_ALGORITHM = 0x100000;
/// Blob: the 8-byte id of the primary key to which an OpenPGP key belongs.
inline constexpr VXUINT32 VX_CERT_PRIMARY_KEY_ID = 0x200000;
/// Number: the key's length in bits, in 32 bits.
inline constexpr VXUINT32 VX_CERT_KEY_BITS = 0x300000;
/// @}

/// @name The options of a selector
/// A number is a blob in the host's byte order. The text of a blob is its upper-case hexadecimal digits.
/// @{
/// Of a name, only the first of its common name, unit, organisation and mail address; the subject's friendly name wins.
inline constexpr VXUINT32 VX_CERT_OPTION_SIMPLE = 0x1;
inline constexpr VXUINT32 VX_CERT_OPTION_AS_NUMBER = 0x4; ///< The digits of a blob, last byte first.
inline constexpr VXUINT32 VX_CERT_OPTION_AS_BYTES = 0x8;  ///< The digits of a blob, first byte first; the default.
inline constexpr VXUINT32 VX_CERT_OPTION_NO_FRIENDLY_NAME = 0x10;
inline constexpr VXUINT32 VX_CERT_OPTION_REVERSED = 0x40;
inline constexpr VXUINT32 VX_CERT_OPTION_ONE_LINE = 0x80;  ///< "; " between the attributes of a name.
inline constexpr VXUINT32 VX_CERT_OPTION_FROM_KEY = 0x100; ///< What a token says of the key, not its certificate.

inline constexpr VXUINT32 VX_CERT_SUBJECT_NAME = VX_CERT_SUBJECT | VX_CERT_OPTION_SIMPLE;
inline constexpr VXUINT32 VX_CERT_COMMON_NAME = VX_CERT_SUBJECT_NAME | VX_CERT_OPTION_NO_FRIENDLY_NAME;
inline constexpr VXUINT32 VX_CERT_ISSUER_NAME = VX_CERT_ISSUER | VX_CERT_OPTION_SIMPLE;
inline constexpr VXUINT32 VX_CERT_SERIAL_TEXT = VX_CERT_SERIAL | VX_CERT_OPTION_AS_NUMBER;
inline constexpr VXUINT32 VX_CERT_THUMBPRINT_TEXT = VX_CERT_THUMBPRINT | VX_CERT_OPTION_AS_BYTES;
/// The second name of a certificate with FLAG_EXTERNAL_KEY, shown in brackets after the first.
inline constexpr VXUINT32 VX_CERT_SECOND_NAME = VX_CERT_ISSUER | VX_CERT_OPTION_FROM_KEY;
/// @}

inline constexpr VXUINT32 VX_KEY_USAGE_DATA_ENCIPHERMENT = 0x10;
inline constexpr VXUINT32 VX_KEY_USAGE_KEY_ENCIPHERMENT = 0x20;
inline constexpr VXUINT32 VX_KEY_USAGE_NON_REPUDIATION = 0x40;
inline constexpr VXUINT32 VX_KEY_USAGE_DIGITAL_SIGNATURE = 0x80;

inline constexpr VXUINT32 VX_KEY_ROLE_ENCRYPT = 0x1;
inline constexpr VXUINT32 VX_KEY_ROLE_SIGN = 0x2;

/// @name What `VXCertificate::check` finds wrong with a certificate or its chain
/// @{
inline constexpr VXUINT32 VX_CERT_STATUS_EXPIRED = 0x1;         ///< Or not valid yet.
inline constexpr VXUINT32 VX_CERT_STATUS_NOT_TIME_NESTED = 0x2; ///< Valid at a time when its issuer is not.
inline constexpr VXUINT32 VX_CERT_STATUS_REVOKED = 0x4;
inline constexpr VXUINT32 VX_CERT_STATUS_BAD_SIGNATURE = 0x8;
inline constexpr VXUINT32 VX_CERT_STATUS_WRONG_USAGE = 0x10;
inline constexpr VXUINT32 VX_CERT_STATUS_UNTRUSTED = 0x20;
inline constexpr VXUINT32 VX_CERT_STATUS_REVOCATION_UNKNOWN = 0x40;
inline constexpr VXUINT32 VX_CERT_STATUS_CYCLIC = 0x80;
inline constexpr VXUINT32 VX_CERT_STATUS_INVALID = 0x100; ///< Any other broken rule, such as an issuer that is no CA.
/// Comes with VX_CERT_STATUS_EXPIRED when what is out of its time has not begun it yet, and nothing has ended it.
inline constexpr VXUINT32 VX_CERT_STATUS_NOT_YET_VALID = 0x200;
inline constexpr VXUINT32 VX_CERT_STATUS_PARTIAL_CHAIN = 0x10000;
inline constexpr VXUINT32 VX_CERT_STATUS_REVOCATION_OFFLINE = 0x1000000;
/// The revocation lists at hand for a link of the chain are all past their next update.
inline constexpr VXUINT32 VX_CERT_STATUS_REVOCATION_LIST_EXPIRED = 0x2000000;
/// Why a revocation check was not made. None of them makes a certificate revoked, but each must be said.
inline constexpr VXUINT32 VX_CERT_STATUS_REVOCATION_DOUBTS =
    VX_CERT_STATUS_REVOCATION_UNKNOWN | VX_CERT_STATUS_REVOCATION_OFFLINE | VX_CERT_STATUS_REVOCATION_LIST_EXPIRED;
/// @}

/// @name The rules of `vxCertificateStrictCheck`
/// @{
inline constexpr VXUINT32 VX_STRICT_KEY_USAGE = 0x1;
inline constexpr VXUINT32 VX_STRICT_TIME_VALID = 0x2;
inline constexpr VXUINT32 VX_STRICT_TIME_NESTING = 0x4;
inline constexpr VXUINT32 VX_STRICT_ALL = 0xFF;
/// @}

/// What names a certificate in archives and option files: its VX_CERT_ISSUER and VX_CERT_SERIAL blobs.
struct CertificateID {
    VXBuffer issuer;
    VXBuffer serial;

    bool operator==(const CertificateID&) const = default;
};

/// An X.509 certificate or an OpenPGP key. Thread-safe. It may outlive its store and its session.
class VXCertificate : public VXInterface<VXCertificate, VX_IID_CERTIFICATE> {
public:
    static constexpr VXUINT32 FLAG_SELF_SIGNED = 0x1;
    static constexpr VXUINT32 FLAG_END_ENTITY = 0x2;   ///< Not a certificate authority.
    static constexpr VXUINT32 FLAG_EXTERNAL_KEY = 0x8; ///< The key is on a token; see VX_CERT_SECOND_NAME.
    static constexpr VXUINT32 FLAG_CAN_FIPS_ENCRYPT = 0x100;
    static constexpr VXUINT32 FLAG_CAN_FIPS_DECRYPT = 0x200;
    static constexpr VXUINT32 FLAG_CAN_FIPS_SIGN = 0x400;
    static constexpr VXUINT32 FLAG_CAN_FIPS_VERIFY = 0x800;

    /// A VX_CERT_TYPE.
    virtual VXUINT32 getType() const = 0;
    virtual VXUINT32 getFlags() const = 0;

    // These replace the content of `out`, and give false when the certificate has no such item.
    virtual VXBOOL getBlob(VXBuffer& out, VXUINT32 selector) const = 0;
    virtual VXBOOL getDate(VXDate& out, VXUINT32 selector) const = 0;
    virtual VXBOOL getText(VXString& out, VXUINT32 selector) const = 0;
    /// `size` brings the room and gets the blob's size; a null `out` only asks for that. False when it does not fit.
    VXBOOL getBlob(void* out, VXUINT32* size, VXUINT32 selector) const;

    // The same, with an empty result or 0 for a missing item.
    VXBuffer blob(VXUINT32 selector) const;
    VXString text(VXUINT32 selector = VX_CERT_DISPLAY_NAME) const;
    VXUINT32 number(VXUINT32 selector) const;
    CertificateID getCertificateID() const { return {blob(VX_CERT_ISSUER), blob(VX_CERT_SERIAL)}; }

    /// Whether a user who gives `name` means this certificate: its display name, common name or mail address, without
    /// regard to case, or "0x" or "kid=" and the last 8 or 16 digits of its key id.
    virtual VXBOOL hasName(VXCSTR name) const = 0;
    /// Whether both are the same certificate, byte for byte, wherever they came from.
    virtual VXBOOL isEqual(const VXCertificate* other) const = 0;
    /// A quick way to tell certificates apart: equal ones have the same value, unless one of them answers 0.
    virtual VXUINT32 getHashMapId() const = 0;

    /// The VX_CERT_STATUS bits as of now, 0 when all is well. The session's flags say how revocation is checked.
    VXUINT32 check() const { return checkEx(nullptr, nullptr); }
    /// The same as of `date`, with the certificates of `issuers` as further links of the chain. Both may be null.
    virtual VXUINT32 checkEx(const VXDate* date, const VXCertificateStore* issuers) const = 0;
    /// From the certificates that came with this one, or the CA and ROOT stores. Empty for a root, and when unknown.
    virtual VXPtr<VXCertificate> getIssuer() const = 0;

    virtual VXBOOL isEncryptionKey() const = 0;
    virtual VXBOOL isSigningKey() const = 0;
    /// Asks for no passphrase.
    virtual VXBOOL hasPrivateKey() const = 0;
    virtual void clearPrivateKey() = 0;
    virtual VXKeyPair& getKeyPair() = 0;
    VXPtr<VXHash> createHash(VXUINT32 id) const;

    /// The DER of an X.509 certificate, the public packets of an OpenPGP key.
    virtual VXBuffer getEncoded() const = 0;
};

using VXCertificatePtr = VXPtr<VXCertificate>;
using VXCertificateList = std::vector<VXCertificatePtr>;
using VXCertificateIterator = VXObjectIterator<VXCertificatePtr>;
using VXCertificateIteratorPtr = VXPtr<VXCertificateIterator>;

/// `status` as the VX_STRICT `rules` see it: without the bits of the rules that are off, and with
/// VX_CERT_STATUS_WRONG_USAGE when the certificate restricts its key and lacks one of the VX_KEY_USAGE bits of `usage`.
VXUINT32 vxCertificateStrictCheck(VXSession* session, const VXCertificate* certificate, VXUINT32 status, VXUINT32 usage,
                                  VXUINT32 rules);

/// `checkEx` of the certificate of a key that signed files. An X.509 certificate whose key usage or extended key usage
/// rules signing out is not trusted for it: VX_CERT_STATUS_UNTRUSTED and VX_CERT_STATUS_WRONG_USAGE are added.
/// One without those extensions may sign.
VXUINT32 vxCheckSigner(const VXCertificate& signer, const VXDate* date, const VXCertificateStore* issuers);

/// Whether `issuer` signed the X.509 `certificate`: its subject is the certificate's issuer and its key verifies the
/// signature. A root is its own issuer, which the checks of a chain take on trust.
VXBOOL vxIsIssuedBy(const VXCertificate& certificate, const VXCertificate& issuer);

/// An X.509 certificate from its DER, with `name` (which may be null) as its friendly name. Empty for other bytes.
VXCertificatePtr vxCreateCertificateOpenSSL(VXSession* session, VXBytes der, VXCSTR name);
