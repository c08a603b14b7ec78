#pragma once

#include "options/CertificateReference.h"
#include "options/CertificateRules.h"

#include <Arcavel/VXHash.h>
#include <Arcavel/VXSignatureList.h>

class VXArchiveOptions;
class VXItemOptions;

/// What is signed, how and by whom: the element "sign_profile".
struct SignProfileData : CertificateRules {
    static constexpr const char* kName = "{1542-default}";
    static constexpr VXUINT32 kDefaultMethods = VX_AUTH_SIGN_ITEM | VX_AUTH_SIGN_DIRECTORY;
    static constexpr VXUINT32 kDefaultHash = VX_HASH_ALG_SHA1;

    explicit SignProfileData(bool openPGP);

    /// The personal filters stay.
    void reset();
    void loadXML(const VXXMLElement& element);
    void saveXML(VXXMLElement& element, VXUINT32 saveFlags) const;

    /// Replaces the signers and the authentication method of both options, either of which may be null.
    /// With VX_INIT_SIGN in `initFlags` both get the signer, whatever the methods are.
    void initOptions(CertificateSource& source, VXArchiveOptions* archive, VXItemOptions* item, VXUINT32 initFlags);
    /// Adds the signer, if there is one, and tells whether there is.
    bool addSigner(CertificateSource& source, VXSignatureList& signatures);

    VXUINT32 methods = 0; ///< VX_AUTH bits.
    VXUINT32 hash = 0;
    VXString timestampURL;
    CertificateReference signer;
};
