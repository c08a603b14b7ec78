/*
 * Folds the encryption of an archive's entries into one method, key length, flags and key
 * provider, with state bits for what they do not share. vxCreateCryptInfo walks the encrypted
 * entries; the first sets the values and later ones are compared with them. The method of an
 * encrypted directory replaces all of this, and entries given after it are ignored.
 */
#include "zip/security/CryptInfo.h"

#include "engine/ItemRange.h"
#include "zip/records/ZipArchiveItem.h"
#include "zip/records/ZipEncryptionRecords.h"
#include "zip/security/CryptoMethod.h"

VX_ENCRYPT_METHOD CryptInfo::getEncryptMethod(VXUINT32* keyLength, VXUINT32* flags) const
{
    if (keyLength)
        *keyLength = m_keyLength;
    if (flags)
        *flags = m_flags;
    return m_method;
}

void CryptInfo::setInfo(const ZipArchiveItem& item)
{
    if (!item.isEncrypted() || (m_state & STATE_FNE))
        return;

    VXUINT32 keyLength = 0;
    VXUINT32 flags = 0;
    VX_ENCRYPT_METHOD method = ZIP_ENCRYPT_METHOD_UNKNOWN;
    try {
        method = item.getEncryptMethod(&keyLength, &flags);
    } catch (const VXException&) {
        // One entry with a damaged record does not make the others unreadable.
    }

    if (item.findExtraField(ZIP_EXTRA_RECIPIENT_INFO))
        m_state |= STATE_RECIPIENT_INFO;
    if (m_method == VX_ENCRYPT_METHOD_NONE) {
        m_method = method;
        m_keyLength = keyLength;
        m_flags = flags;
        m_keyProvider = ZipKeyProvider::find(item);
    } else if (method != m_method || keyLength != m_keyLength || flags != m_flags) {
        m_state |= STATE_MIXED;
    }
    // One entry with another provider, or with none, drops it for good, because only the branch
    // for the first entry sets it.
    if (m_keyProvider && ((m_state & STATE_MIXED) || m_keyProvider != ZipKeyProvider::find(item)))
        m_keyProvider.reset();
}

void CryptInfo::setInfo(const CryptoMethod& directoryMethod)
{
    m_method = directoryMethod.getEncryptMethod();
    m_keyLength = directoryMethod.getKeyLength();
    m_flags = directoryMethod.getFlags();
    // Assigned rather than added, so the bits gathered from single entries are cleared.
    m_state = STATE_FNE;
    m_keyProvider = directoryMethod.getKMS();
}

VXPtr<CryptInfo> vxCreateCryptInfo(VXItemCollection* archive)
{
    const auto info = CryptInfo::create();
    for (VXArchiveItem* item : ItemRange::tree(archive, VX_ITEM_FLAG_NON_FOLDER | VX_ITEM_FLAG_ENCRYPT)) {
        if (const auto* entry = vx_qi<ZipArchiveItem>(item))
            info->setInfo(*entry);
    }
    return info;
}
