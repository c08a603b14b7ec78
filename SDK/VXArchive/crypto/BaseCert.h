#pragma once

#include <Arcavel/VXCertificate.h>
#include <Arcavel/VXKeyPair.h>

#include <concepts>

/// The base of every certificate class. It answers what follows from the public key and the encoding; a subclass
/// overrides `findBlob` and `findText` for the rest, and passes on the items that it does not know.
class BaseCert : public VXInterface<BaseCert, VX_IID_BASE_CERT, VXCertificate>, public VXKeyPair {
public:
    using VXCertificate::getBlob;
    VXBOOL getBlob(VXBuffer& out, VXUINT32 selector) const final;
    VXBOOL getText(VXString& out, VXUINT32 selector) const final;
    VXBOOL hasName(VXCSTR name) const override;
    VXBOOL isEqual(const VXCertificate* other) const override;
    VXKeyPair& getKeyPair() final { return *this; }

protected:
    /// Empty for a missing item. Reversing is done by the caller.
    virtual VXBuffer findBlob(VXUINT32 selector) const;
    /// Empty for a missing item. Knows the key's algorithm, and gives the digits of blobs.
    virtual VXString findText(VXUINT32 selector) const;

    /// The FLAG_CAN_FIPS bits that the key's kind and length earn.
    VXUINT32 getFIPSFlags() const;

    template <std::unsigned_integral Number>
    static VXBuffer numberBlob(Number value)
    {
        return VXBuffer(vxBytes(&value, sizeof value));
    }

private:
    /// 0 for a key of a kind that the engine cannot use.
    VXUINT32 getKeyBits() const;
};

/// Upper-case hexadecimal digits.
VXString vxHexText(VXBytes bytes);

/// The digits of a name that is "0x" or "kid=" and a key id of 8 or 16 digits; empty for any other name.
VXString vxKeyIdOfName(VXCSTR name);
