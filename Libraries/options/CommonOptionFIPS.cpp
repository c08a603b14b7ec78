#include "options/CommonOptionData.h"

namespace {

/// The methods that only take a password, none of which is approved.
bool isPasswordOnly(VXUINT32 algorithm)
{
    return algorithm >= VX_ENCRYPT_METHOD_TRADITIONAL && algorithm <= VX_ENCRYPT_METHOD_AE2;
}

} // namespace

void CommonOptionData::setFIPSMode(VXUINT32 mode)
{
    if (mode == VX_FIPS_MODE_ON)
        enableFIPS();
    m_fipsMode = static_cast<VXUINT16>(mode);
}

void CommonOptionData::applyFIPSStatus(VXUINT32 set, VXUINT32 clear)
{
    if (set & VX_STATUS_DEFAULT)
        setFIPSMode(vxGetDefaultFIPS());
    else if (set & VX_STATUS_ON)
        setFIPSMode(VX_FIPS_MODE_ON);
    if (clear & VX_STATUS_ON)
        setFIPSMode(VX_FIPS_MODE_OFF);
}

/// Replaces the algorithms of the X.509 profiles by approved ones, and switches off what has none.
void CommonOptionData::enableFIPS()
{
    creationFlag(CreateProfileData::kLegacyCompatible).set(false);

    if (isPasswordOnly(m_encrypt.algorithm)) {
        m_encrypt.useDefaultStrongCipher();
        m_encrypt.options = (m_encrypt.options & EncryptProfileData::kVariantByte) | VX_ENCRYPT_FLAG_PASSWORD;
    }

    VXUINT32 approvedCount = 0;
    if (m_encrypt.algorithm != VX_ENCRYPT_METHOD_NONE) {
        vxAdjustEncryptionAlgorithm(m_source.session(), m_encrypt.algorithm, m_encrypt.keyLength, approvedCount, true);
        if (approvedCount == 0)
            creationFlag(CreateProfileData::kEncrypt).set(false);
    }
    if (m_sign.hash != VX_HASH_ALG_NONE) {
        vxAdjustSigningAlgorithm(m_source.session(), m_sign.hash, approvedCount, true);
        if (approvedCount == 0)
            creationFlag(CreateProfileData::kSign).set(false);
    }
}

bool CommonOptionData::verifyEncryptFIPS() const
{
    if (m_encrypt.algorithm == VX_ENCRYPT_METHOD_NONE)
        return true;
    if (isPasswordOnly(m_encrypt.algorithm))
        return false;

    VXUINT32 algorithm = m_encrypt.algorithm;
    VXUINT32 keyLength = m_encrypt.keyLength;
    VXUINT32 approvedCount = 0;
    vxAdjustEncryptionAlgorithm(m_source.session(), algorithm, keyLength, approvedCount, true);
    return approvedCount > 0 && algorithm == m_encrypt.algorithm;
}

bool CommonOptionData::verifySignatureFIPS() const
{
    if (m_sign.hash == VX_HASH_ALG_NONE)
        return true;

    VXUINT32 hash = m_sign.hash;
    VXUINT32 approvedCount = 0;
    vxAdjustSigningAlgorithm(m_source.session(), hash, approvedCount, true);
    return approvedCount > 0 && hash == m_sign.hash;
}

bool CommonOptionData::hasFIPSSigningHash() const
{
    VXUINT32 hash = SignProfileData::kDefaultHash;
    VXUINT32 approvedCount = 0;
    vxAdjustSigningAlgorithm(m_source.session(), hash, approvedCount, true);
    return approvedCount > 0;
}
