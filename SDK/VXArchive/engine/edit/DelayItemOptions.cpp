/*
 * Keeps the settings that vary from item to item in plain members and passes the rest on to a full
 * options object, which several instances may point to. Getters answer a default or empty result
 * while there is no such object. Changes to recipients, signatures and content settings go through
 * modifyOptions(), which first gives this instance a full set of its own if m_shared is set.
 */
#include "engine/edit/DelayItemOptions.h"

#include "model/ItemOptions.h"

#include <Arcavel/VXCertificate.h>
#include <Arcavel/VXCertificateStore.h>

namespace {

VX_COMPRESS_METHOD defaultMethodOf(VX_ARCHIVE_TYPE type)
{
    if (type == VX_ARCHIVE_TYPE_ZIP || type == VX_ARCHIVE_TYPE_GZIP)
        return VX_COMPRESS_METHOD_DEFLATE;
    return type == VX_ARCHIVE_TYPE_BZIP2 ? VX_COMPRESS_METHOD_BZIP2 : VX_COMPRESS_METHOD_STORE;
}

} // namespace

DelayItemOptions::DelayItemOptions()
{
    reset(VX_ARCHIVE_TYPE_ZIP);
}

// Shared or absent full options are taken over by pointer, while a set that `other` owns is
// cloned, so later changes there do not show here. The new object starts with m_shared at its
// default of true, even after a clone, so its own first change copies once more. The marks for
// sharing by items and for being handed out are not carried over.
DelayItemOptions::DelayItemOptions(const DelayItemOptions& other)
    : VXObject(other), VXItemOptions(other),
      m_full(other.m_shared || !other.m_full ? other.m_full : ItemOptions::create(other.m_full.get())),
      m_method(other.m_method), m_encryption(other.m_encryption), m_optionFlags(other.m_optionFlags),
      m_authMethod(other.m_authMethod), m_saveActions(other.m_saveActions)
{}

bool DelayItemOptions::sameAs(const DelayItemOptions& other) const
{
    // Full options are compared by address: two separate sets with equal contents count as
    // different.
    return m_full.get() == other.m_full.get() && m_shared == other.m_shared && m_method == other.m_method &&
           m_encryption.method == other.m_encryption.method && m_encryption.keyLength == other.m_encryption.keyLength &&
           m_encryption.flags == other.m_encryption.flags && m_optionFlags == other.m_optionFlags &&
           m_authMethod == other.m_authMethod && m_saveActions == other.m_saveActions;
}

void DelayItemOptions::setItemOptions(VXItemOptions* options)
{
    m_full = options;
    // Set for null too, which makes modifyOptions() create a default set on the first change.
    m_shared = true;
}

void DelayItemOptions::reset(VX_ARCHIVE_TYPE type)
{
    setItemOptions(nullptr);
    m_method = VXCompressMethod(defaultMethodOf(type));
    m_encryption = {};
    m_optionFlags = VX_ITEM_OPTION_STORE_FOLDERS | VX_ITEM_OPTION_EXACT_TIMES;
    m_authMethod = 0;
}

void DelayItemOptions::setAuthMethod(VXUINT16 method)
{
    // Bits other than these two are dropped silently.
    m_authMethod = method & (VX_AUTH_AUTHENTICITY | VX_AUTH_SIGN_ITEM);
}

void DelayItemOptions::setSaveActions(VXUINT16 actions)
{
    m_saveActions =
        actions & (VX_SAVE_ACTION_CLEAR_ARCHIVE_BIT | VX_SAVE_ACTION_DELETE | VX_SAVE_ACTION_DELETE_IF_ENCRYPTED);
}

void DelayItemOptions::setCompressMethod(VX_COMPRESS_METHOD method, VXUINT16 level, VXUINT16 options)
{
    m_method.setMethod(method, level, options);
}

VX_ENCRYPT_METHOD DelayItemOptions::getEncryptMethod(VXUINT32* keyLength, VXUINT32* flags) const
{
    return m_encryption.report(keyLength, flags);
}

void DelayItemOptions::setEncryptMethod(VX_ENCRYPT_METHOD method, VXUINT32 keyLength, VXUINT32 flags)
{
    // A method given without flags means encryption by password.
    if (method != VX_ENCRYPT_METHOD_NONE && flags == 0)
        flags = VX_ENCRYPT_FLAG_PASSWORD;
    m_encryption = EncryptSettings::checked(method, keyLength, flags);
}

void DelayItemOptions::setAttributeMask(VXUINT32 mask)
{
    // Without full options the mask is dropped, and the getter goes on answering VXUINT32_MAX.
    if (m_full)
        m_full->setAttributeMask(mask);
}

void DelayItemOptions::setAttributeAdd(VXUINT32 attributes)
{
    if (m_full)
        m_full->setAttributeAdd(attributes);
}

VXPtr<VXCertificateStore> DelayItemOptions::getRecipientList() const
{
    return m_full ? m_full->getRecipientList() : VXPtr<VXCertificateStore>();
}

void DelayItemOptions::addRecipient(VXCertificate* certificate, VXUINT32 flags)
{
    // Checked first, so that a null certificate does not cost a private copy.
    VX_RAISE_IF(!certificate, VX_E_INVALID_PARAMETER);
    modifyOptions().addRecipient(certificate, flags);
}

VXUINT32 DelayItemOptions::addSignature(VXCertificate* certificate, VXUINT16 hashAlg, const VXBYTE* hash,
                                        VXUINT32 hashSize)
{
    m_authMethod |= VX_AUTH_SIGN_ITEM;
    return modifyOptions().addSignature(certificate, hashAlg, hash, hashSize);
}

VXPtr<VXCertificate> DelayItemOptions::getSignature(VXUINT32 index, VXUINT16* hashAlg, VXUINT16* status) const
{
    return m_full ? m_full->getSignature(index, hashAlg, status) : VXPtr<VXCertificate>();
}

void DelayItemOptions::removeSignature(VXUINT32 index)
{
    // With no full options there is no signature to remove, and none need be created for it.
    if (m_full)
        modifyOptions().removeSignature(index);
}

void DelayItemOptions::clearSignatureList()
{
    if (m_full)
        modifyOptions().clearSignatureList();
}

VXPtr<VXCompressProfile> DelayItemOptions::getCompressProfile() const
{
    return {};
}

VXUINT16 DelayItemOptions::getTimeMask() const
{
    return VX_DATE_ACCESS | VX_DATE_MODIFY | VX_DATE_CREATE;
}

VXItemOptions& DelayItemOptions::modifyOptions()
{
    if (m_shared)
        m_full = m_full ? ItemOptions::create(m_full.get()) : ItemOptions::create(VX_ARCHIVE_TYPE_ZIP);
    // Cleared only here, once m_full has been filled, so an unshared instance has full options to
    // change.
    m_shared = false;
    return *m_full;
}
