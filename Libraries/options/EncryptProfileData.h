#pragma once

#include "options/CertificateReference.h"
#include "options/CertificateRules.h"
#include "options/Scramble.h"

#include <Arcavel/VXCryptoAlg.h>
#include <Arcavel/VXOptionData.h>
#include <Arcavel/VXSession.h>

class VXItemOptions;

/// How archives are encrypted, and the rules for new passphrases: the element "encrypt_profile".
struct EncryptProfileData : CertificateRules {
    static constexpr const char* kName = "{1540-default}";
    static constexpr VXUINT32 kCompatibilityOptions = VX_ENCRYPT_FLAG_SMARTCARD | VX_ENCRYPT_FLAG_WIN2000;
    static constexpr VXUINT32 kOptionRequired = 0x1000;
    static constexpr VXUINT32 kKeyKindByte = 0x00FF; ///< The options that say what opens the data.
    static constexpr VXUINT32 kVariantByte = 0xFF00; ///< The options that say how keys are wrapped.
    static constexpr VXUINT32 kDefaultCrlFlags = VX_SESSION_CRL;
    static constexpr VXUINT32 kDefaultMinLength = 8;
    static constexpr VXUINT32 kDefaultMaxLength = 250;

    EncryptProfileData(VX_OPTION_TYPE type, bool openPGP);

    /// The passphrases and the personal filters stay.
    void reset();
    /// Resets the algorithm, the key length and the options.
    void resetEncryption();
    /// OpenPGP has no traditional encryption, and gets AES in its place.
    void setAlgorithm(VXUINT32 method);
    /// Chooses AES with 256-bit keys.
    void useDefaultStrongCipher();
    void loadXML(const VXXMLElement& element);
    void saveXML(VXXMLElement& element, VXUINT32 saveFlags) const;

    void initOptions(CertificateSource& source, VXItemOptions& item);
    VX_ENCRYPT_METHOD method() const { return static_cast<VX_ENCRYPT_METHOD>(algorithm); }

    const VX_OPTION_TYPE optionType;
    const bool isOpenPGP;

    VXUINT32 algorithm = 0; ///< VX_ENCRYPT_METHOD
    VXUINT32 keyLength = 0; ///< In bits; 0 for the method's own.
    VXUINT32 options = 0;   ///< VX_ENCRYPT_FLAG bits.
    VXUINT32 crlFlags = 0;
    CertificateReference recipient;
    MaskedBytes passphrase;
    MaskedBytes keyPassphrase;

    VXUINT32 enforceRules = 0;
    VXUINT32 minLength = 0;
    VXUINT32 maxLength = 0;
    VXUINT32 minUpper = 0;
    VXUINT32 minLower = 0;
    VXUINT32 minDigits = 0;
    VXUINT32 minSymbols = 0;
    VXUINT32 upperOptions = 0;
    VXUINT32 lowerOptions = 0;
    VXUINT32 digitOptions = 0;
    VXUINT32 symbolOptions = 0;
    VXUINT32 maxRepeat = 0;

private:
    void settleLoadedCipher();
    void settleLoadedRules();
};
