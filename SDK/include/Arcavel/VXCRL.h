#pragma once

#include <Arcavel/VXCertificate.h>

/// A certificate revocation list. Immutable. The selectors are those of a certificate.
class VXCRL : public virtual VXObject {
public:
    /// 1 or 2.
    virtual VXUINT32 getVersion() const = 0;
    /// The number of revoked certificates.
    virtual VXUINT32 getCount() const = 0;
    /// The last update (VX_CERT_NOT_BEFORE) or the next (VX_CERT_NOT_AFTER); the empty date when there is none.
    virtual VXDate getDate(VXUINT32 selector) const = 0;
    /// For VX_CERT_DISPLAY_NAME and VX_CERT_ISSUER, appends the issuer's name, one "type=value" a line.
    virtual VXBOOL getText(VXString& out, VXUINT32 selector) const = 0;
    /// For VX_CERT_SERIAL, the serial number of entry `index`, most significant byte first.
    virtual VXBOOL getBlob(VXBuffer& out, VXUINT32 selector, VXUINT32 index) const = 0;
    /// The DER.
    virtual VXBuffer getEncoded() const = 0;
};

using VXCRLPtr = VXPtr<VXCRL>;
using VXCRLIterator = VXObjectIterator<VXCRLPtr>;
using VXCRLIteratorPtr = VXPtr<VXCRLIterator>;
