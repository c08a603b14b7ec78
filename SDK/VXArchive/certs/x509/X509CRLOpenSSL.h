#pragma once

#include "certs/x509/X509Handles.h"

#include <Arcavel/VXCRL.h>

/// An X.509 certificate revocation list.
class X509CRLOpenSSL final : public VXInterface<X509CRLOpenSSL, VX_IID_X509_CRL, VXCRL> {
public:
    /// Empty for bytes that are no CRL.
    static VXCRLPtr decode(VXBytes der);
    explicit X509CRLOpenSSL(X509_CRL_Auto crl) : m_crl(std::move(crl)) {}

    /// Stays this object's.
    X509_CRL* getX509_CRL() const { return m_crl.get(); }
    /// Raises VX_E_INVALID_PARAMETER for null.
    static X509_CRL* handleOf(const VXCRL* crl);

    VXUINT32 getVersion() const override;
    VXUINT32 getCount() const override;
    VXDate getDate(VXUINT32 selector) const override;
    VXBOOL getText(VXString& out, VXUINT32 selector) const override;
    VXBOOL getBlob(VXBuffer& out, VXUINT32 selector, VXUINT32 index) const override;
    VXBuffer getEncoded() const override { return vxEncodeDER(m_crl.get(), i2d_X509_CRL); }

private:
    const X509_CRL_Auto m_crl;
};
