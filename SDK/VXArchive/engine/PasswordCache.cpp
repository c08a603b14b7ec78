/*
 * Keeps passwords masked in memory, applying the same XOR on the way in and out.
 */
#include "engine/PasswordCache.h"

namespace {

/// Masks plain bytes and unmasks masked ones.
VXSimpleSecureBuffer toggleMask(const VXSimpleSecureBuffer& bytes)
{
    constexpr VXBYTE kFirstMask = 0xA5;
    constexpr VXBYTE kMaskStep = 0x3B;

    VXSimpleSecureBuffer result(bytes.bytes());
    // The mask depends only on length and position, so a second pass restores the bytes: for two
    // bytes it is 0xA7, then 0xE2.
    auto mask = static_cast<VXBYTE>(kFirstMask + result.size());
    for (VXBYTE& byte : result) {
        byte ^= mask;
        mask += kMaskStep;
    }
    return result;
}

} // namespace

VXPtr<PasswordCache> PasswordCache::create()
{
    return vxMake<PasswordCache>();
}

void PasswordCache::getItem(VXUINT32 index, VXSimpleSecureBuffer& password) const
{
    VX_RAISE_IF(index >= getCount(), VX_E_INVALID_PARAMETER);
    password = toggleMask(m_masked[index]);
}

void PasswordCache::addItem(const VXSimpleSecureBuffer& password)
{
    m_masked.push_back(toggleMask(password));
}
