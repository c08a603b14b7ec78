/*
 * Builds the convenient accessors of a certificate on its getBlob and getText, and applies a
 * caller's strictness rules to a certificate status. The accessors that return a value give an
 * empty or zero one for a property that cannot be had, so callers cannot tell it from one that is
 * really empty or zero.
 */
#include <Arcavel/VXCertificate.h>

#include <Arcavel/VXCryptoProvider.h>
#include <Arcavel/VXHash.h>

#include <algorithm>
#include <cstring>

namespace {

template <class Number>
Number hostOrderNumber(const VXBuffer& blob)
{
    Number value;
    std::memcpy(&value, blob.data(), sizeof value);
    return value;
}

} // namespace

VXBOOL VXCertificate::getBlob(void* out, VXUINT32* size, VXUINT32 selector) const
{
    VXBuffer value;
    // With a null `out` only the size is reported. A buffer that is too small gives false and
    // leaves `size` as it was.
    if (!size || !getBlob(value, selector) || (out && *size < value.size()))
        return false;
    if (out)
        std::ranges::copy(value, static_cast<LPBYTE>(out));
    *size = value.size();
    return true;
}

VXBuffer VXCertificate::blob(VXUINT32 selector) const
{
    VXBuffer value;
    return getBlob(value, selector) ? value : VXBuffer();
}

VXString VXCertificate::text(VXUINT32 selector) const
{
    VXString value;
    return getText(value, selector) ? value : VXString();
}

VXUINT32 VXCertificate::number(VXUINT32 selector) const
{
    const VXBuffer value = blob(selector);
    // The length of the blob selects the type, and copying exactly that many bytes avoids any need
    // for alignment. Other lengths give 0.
    if (value.size() == sizeof(VXUINT16))
        return hostOrderNumber<VXUINT16>(value);
    return value.size() == sizeof(VXUINT32) ? hostOrderNumber<VXUINT32>(value) : 0;
}

VXHashPtr VXCertificate::createHash(VXUINT32 id) const
{
    return vxGetDefaultProvider()->createHash(id);
}

VXUINT32 vxCertificateStrictCheck(VXSession* session, const VXCertificate* certificate, VXUINT32 status, VXUINT32 usage,
                                  VXUINT32 rules)
{
    VX_RAISE_IF(!session || !certificate, VX_E_INVALID_PARAMETER);
    // A certificate that states no key usage passes. Otherwise all requested bits must be present:
    // asking for 5 of a certificate with 4 sets the status bit. A match does not clear a bit that
    // was already set.
    if (!(rules & VX_STRICT_KEY_USAGE) || certificate->blob(VX_CERT_KEY_USAGE).isEmpty())
        status &= ~VX_CERT_STATUS_WRONG_USAGE;
    else if ((certificate->number(VX_CERT_KEY_USAGE) & usage) != usage)
        status |= VX_CERT_STATUS_WRONG_USAGE;
    if (!(rules & VX_STRICT_TIME_VALID))
        status &= ~(VX_CERT_STATUS_EXPIRED | VX_CERT_STATUS_NOT_YET_VALID);
    if (!(rules & VX_STRICT_TIME_NESTING))
        status &= ~VX_CERT_STATUS_NOT_TIME_NESTED;
    return status;
}
