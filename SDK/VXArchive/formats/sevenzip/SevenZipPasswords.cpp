/*
 * Answers password requests from the archive's cache or the context's listener; only requests for
 * one entry use the cache, which spares the user the same question for the next entry.
 */
#include "formats/sevenzip/SevenZipPasswords.h"

#include "engine/ArchiveProgress.h"
#include "engine/PasswordCache.h"

#include <Arcavel/VXArchiveFolder.h>
#include <Arcavel/VXCertificateStore.h>

bool SevenZipPasswords::getPassword(VXSimpleSecureString& password)
{
    // Set before anything can raise or return, so wasAsked also reports requests that fail.
    m_asked = true;
    VX_RAISE_IF(vxIsFIPS(), VX_E_CRYPTO_NOT_FIPS);
    if (!m_context)
        return true;

    VXSimpleSecureBuffer bytes;
    const VXPtr<PasswordCache> cache = m_purpose == Purpose::oneEntry ? findCache() : nullptr;
    if (cache && cache->getCount() > 0) {
        // The newest password is taken, without a test of whether it fits this entry.
        cache->getItem(cache->getCount() - 1, bytes);
    } else if (m_context->getPasswordListener()) {
        // A cancelled or empty answer returns here and is not cached, so a later request asks
        // again.
        if (!askListener(bytes))
            return false;
        if (cache)
            cache->addItem(bytes);
    }
    password.append(bytes.chars(), bytes.size());
    return true;
}

VXPtr<PasswordCache> SevenZipPasswords::findCache() const
{
    VXPtr<PasswordCache> cache = vx_qi<PasswordCache>(m_context->getArchiveObject(m_archive, VX_OBJECT_PASSWORD_CACHE));
    if (!cache) {
        cache = PasswordCache::create();
        m_context->setArchiveObject(m_archive, VX_OBJECT_PASSWORD_CACHE, cache);
    }
    return cache;
}

bool SevenZipPasswords::askListener(VXSimpleSecureBuffer& password) const
{
    VXStat stat;
    m_archive->getStat(&stat);
    const VXUINT32 request = VX_PASSWORD_FOR_DECRYPT | (m_purpose == Purpose::directory ? VX_PASSWORD_FOR_ARCHIVE : 0);
    const VXUINT32 answer =
        m_context->getPasswordListener()->onNeedPassword(m_archive, stat, request, 0, 0, password, nullptr);
    return vxCheckAbort(answer) == VX_S_OK && password[0] != 0;
}
