/*
 * Runs a digest or HMAC through three hooks of its subclass and caches the result; a filled
 * `m_value` is what marks the computation as over.
 */
#include "crypto/BaseDigest.h"

void BaseDigest::calculate(const void* data, VXUINT32 length)
{
    if (length == 0)
        return;
    VX_RAISE_IF(!data, VX_E_INVALID_PARAMETER);
    if (m_value.isEmpty())
        update(vxBytes(data, length));
}

void BaseDigest::getHashValue(VXBuffer& value)
{
    if (m_value.isEmpty()) {
        VXSimpleSecureBuffer result;
        result.allocate(m_valueSize);
        finish(result);
        m_value = result;
    }
    value.assign(m_value.data(), m_value.size());
}

void BaseDigest::setHashValue(const void* value, VXUINT32 length)
{
    VX_RAISE_IF(!value || length != m_valueSize, VX_E_INVALID_PARAMETER);
    // A value set from outside ends the computation too, without `finish` having run.
    m_value.assign(value, length);
}

void BaseDigest::reset()
{
    restart();
    m_value.release();
}
