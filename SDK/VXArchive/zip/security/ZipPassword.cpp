/*
 * Connects ZIP encryption with the caller's listeners: one function obtains a password or
 * recipients, the other announces how an entry or the archive is encrypted. Neither keeps any
 * state between calls.
 */
#include "zip/security/ZipPassword.h"

#include "engine/ArchiveProgress.h"

#include <Arcavel/VXCertificateStore.h>
#include <Arcavel/VXSecurityInformation.h>

#include <algorithm>

VXUINT32 vxZipAskPassword(VXPasswordListener& listener, VXArchiveRootFolder& archive, const VXArchiveItem* item,
                          VXUINT32 purpose, VX_ENCRYPT_METHOD method, VXUINT32 keyKinds, VXUINT32 retry,
                          VXSimpleSecureBuffer& password, VXPtr<VXCertificateStore>* recipients)
{
    constexpr unsigned kMethodShift = 16;
    VXStat stat;
    if (item)
        item->getStat(stat, VX_ITEM_STAT_FULL_NAME, nullptr);
    else
        archive.getStat(&stat);

    // Clears what an earlier attempt left, so the listener starts without an old password.
    password.release();
    // The method sits above bit 15 and the key kinds below it, so the kinds must fit in 16 bits;
    // method 2 with kinds 1 gives 0x20001.
    const VXUINT32 answer =
        vxCheckAbort(listener.onNeedPassword(&archive, stat, item ? purpose : purpose | VX_PASSWORD_FOR_ARCHIVE,
                                             method << kMethodShift | keyKinds, retry, password, recipients));
    // The password ends at its first zero, or at the buffer's end if there is none. Any answer but
    // VX_S_OK leaves it empty.
    password.resize(answer == VX_S_OK ? std::ranges::find(password, 0) - password.begin() : 0);
    return answer;
}

void vxZipReportEncryption(VXArchiveContext* context, VXArchiveRootFolder& archive, VXArchiveItem* item,
                           VX_ENCRYPT_METHOD method, VXUINT32 keyLength, VXUINT32 flags,
                           const VXCertificateList& recipients, bool isCopy)
{
    if (!context || !(context->getFlags() & VX_CONTEXT_ITEM_DETAILS) || method == VX_ENCRYPT_METHOD_NONE)
        return;
    // Without recipients the store stays null, and the loop below then has nothing to add to it.
    const VXCertificateStorePtr store =
        recipients.empty() ? nullptr : vxCreateCertificateStore(archive.getSession(), VX_STORE_MEMORY);
    for (const VXCertificatePtr& recipient : recipients)
        store->add(recipient);
    vxSetSecurityInformation(context, &archive, item, vxCreateEncryptionInformation(method, flags, keyLength, store),
                             nullptr, false, isCopy);
}
