/*
 * Stands in for a real certificate where only identity matters, as in lists and hash maps.
 * Equality and hash both come from the number, and the remaining queries answer zero, false or
 * empty.
 */
#pragma once

#include <Arcavel/VXCertificate.h>
#include <Arcavel/VXException.h>

/// A certificate that is nothing but a number to compare.
class NumberedCertificate final : public VXCertificate {
public:
    explicit NumberedCertificate(VXUINT32 number) : m_number(number) {}

    // Compares hash identifiers, so equal certificates also hash alike. The other certificate may
    // be of another class, but must not be null.
    VXBOOL isEqual(const VXCertificate* other) const override { return other->getHashMapId() == m_number; }
    VXUINT32 getHashMapId() const override { return m_number; }

    VXUINT32 getType() const override { return 0; }
    VXUINT32 getFlags() const override { return 0; }
    VXBOOL getBlob(VXBuffer&, VXUINT32) const override { return false; }
    VXBOOL getDate(VXDate&, VXUINT32) const override { return false; }
    VXBOOL getText(VXString&, VXUINT32) const override { return false; }
    VXBOOL hasName(VXCSTR) const override { return false; }
    VXUINT32 checkEx(const VXDate*, const VXCertificateStore*) const override { return 0; }
    VXPtr<VXCertificate> getIssuer() const override { return {}; }
    VXBOOL isEncryptionKey() const override { return false; }
    VXBOOL isSigningKey() const override { return false; }
    VXBOOL hasPrivateKey() const override { return false; }
    void clearPrivateKey() override {}
    // A reference cannot be empty, so asking for the key pair raises instead.
    VXKeyPair& getKeyPair() override { vxRaise(VX_E_NOT_INITIALIZED); }
    VXBuffer getEncoded() const override { return {}; }

private:
    const VXUINT32 m_number;
};
