#include "model/SecurityInformation.h"

#include <Arcavel/VXArchiveFolder.h>

namespace {

constexpr VXCSTR kHeldBackEncryption = L"/EI::";

bool isEncryptedAsWhole(const VXArchiveRootFolder& archive)
{
    const VX_ARCHIVE_TYPE type = archive.getArchiveType();
    return vxIsTarType(type) || type == VX_ARCHIVE_TYPE_OPENPGP || type == VX_ARCHIVE_TYPE_OPENPGP_TAR;
}

} // namespace

void vxSetSecurityInformation(VXArchiveContext* context, VXArchiveRootFolder* root, VXArchiveItem* item,
                              VXObject* encryption, VXObject* authentication, bool reset, bool writing)
{
    VX_RAISE_IF(!context || !root, VX_E_INVALID_PARAMETER);
    if (!(context->getFlags() & VX_CONTEXT_ITEM_DETAILS))
        return;

    const VX_PROGRESS kind = writing ? VX_PROGRESS_OBJECT_WRITE : VX_PROGRESS_OBJECT_READ;
    VXArchiveRootFolder* owner = item ? item->getArchive() : root;
    if ((encryption || reset) && isEncryptedAsWhole(*root))
        context->setArchiveObject(root, kHeldBackEncryption, encryption);
    else if (encryption)
        context->notifySetObject(owner ? owner : root, item, kind, VX_IID_ENCRYPTION_INFORMATION, encryption);
    if (authentication)
        context->notifySetObject(owner, item, kind, VX_IID_AUTHENTICATION_INFORMATION, authentication);
}

void reportSecurityInformation(VXArchiveContext& context, VXArchiveRootFolder* root, VXArchiveItem* item,
                               VX_PROGRESS kind)
{
    if (kind != VX_PROGRESS_EXTRACT && kind != VX_PROGRESS_ADD_ITEM && kind != VX_PROGRESS_DIR_LOAD)
        return;
    if (!root || !(context.getFlags() & VX_CONTEXT_ITEM_DETAILS) || !isEncryptedAsWhole(*root))
        return;

    // A tar has no encryption of its own: it is that of the message which it is written into or read from.
    const VXPtr<VXArchiveRootFolder> outerWriter =
        vxIsTarType(root->getArchiveType()) ? root->getOuterArchive() : nullptr;
    if (outerWriter)
        root = outerWriter;
    VXArchiveRootFolder* message = vx_qi<VXArchiveRootFolder>(vx_qi<VXOpenPGPArchive>(root));

    if (const VXPtr<VXObject> encryption = context.getArchiveObject(message ? message : root, kHeldBackEncryption))
        context.notifySetObject(root, item, VX_PROGRESS_OBJECT_READ, VX_IID_ENCRYPTION_INFORMATION, encryption);
}
