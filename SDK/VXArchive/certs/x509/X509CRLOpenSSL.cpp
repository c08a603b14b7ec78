/*
 * Reads a DER certificate revocation list through OpenSSL and answers the questions of VXCRL from
 * the parsed list, which does not change afterwards. A selector says what is asked, and one that
 * has no meaning for a CRL gives a default date or false instead of raising. Revoked entries are
 * addressed by an index below getCount().
 */
#include "certs/x509/X509CRLOpenSSL.h"

#include "certs/x509/X509Name.h"

#include <Arcavel/VXDate.h>

#include <algorithm>

VXCRLPtr X509CRLOpenSSL::decode(VXBytes der)
{
    auto crl = vxDecodeDER<X509_CRL_Auto>(der, d2i_X509_CRL);
    return crl ? vxMake<X509CRLOpenSSL>(std::move(crl)) : nullptr;
}

X509_CRL* X509CRLOpenSSL::handleOf(const VXCRL* crl)
{
    const auto* x509 = vx_qi<X509CRLOpenSSL>(crl);
    VX_RAISE_IF(!x509, VX_E_INVALID_PARAMETER);
    return x509->getX509_CRL();
}

VXUINT32 X509CRLOpenSSL::getVersion() const
{
    // The encoding counts from 0.
    return static_cast<VXUINT32>(X509_CRL_get_version(m_crl.get())) + 1;
}

VXUINT32 X509CRLOpenSSL::getCount() const
{
    // OpenSSL has a null stack for a CRL that revokes nothing and counts it as -1, which would
    // become a huge unsigned number without the max.
    return std::max(sk_X509_REVOKED_num(X509_CRL_get_REVOKED(m_crl.get())), 0);
}

VXDate X509CRLOpenSSL::getDate(VXUINT32 selector) const
{
    const VXUINT32 item = selector & VX_CERT_ITEM_MASK;
    // A CRL may leave out its next update; the pointer then stays null and the date a default one.
    const ASN1_TIME* time = nullptr;
    if (item == VX_CERT_NOT_BEFORE)
        time = X509_CRL_get0_lastUpdate(m_crl.get());
    else if (item == VX_CERT_NOT_AFTER)
        time = X509_CRL_get0_nextUpdate(m_crl.get());
    return time ? VXDate::convertASN1ToVXDate(time) : VXDate();
}

VXBOOL X509CRLOpenSSL::getText(VXString& out, VXUINT32 selector) const
{
    const VXUINT32 item = selector & VX_CERT_ITEM_MASK;
    if (item != VX_CERT_DISPLAY_NAME && item != VX_CERT_ISSUER)
        return false;
    // The text is appended to `out`, whereas getBlob replaces what `out` held.
    out += vxFullName(X509_CRL_get_issuer(m_crl.get()), L"\r\n");
    return true;
}

VXBOOL X509CRLOpenSSL::getBlob(VXBuffer& out, VXUINT32 selector, VXUINT32 index) const
{
    if ((selector & VX_CERT_ITEM_MASK) != VX_CERT_SERIAL || index >= getCount())
        return false;
    const X509_REVOKED* entry = sk_X509_REVOKED_value(X509_CRL_get_REVOKED(m_crl.get()), static_cast<int>(index));
    out = VXBuffer(vxBytesOf(X509_REVOKED_get0_serialNumber(entry)));
    return true;
}
