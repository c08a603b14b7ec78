/*
 * Keeps the session-key packets and the opened session key of a message as named objects in the
 * archive context, filed under the message's root folder, and describes the message's protection
 * to callers. Packets are gathered in one list per kind, while the session key is a single object
 * that a later call replaces. Forgetting drops the three session-key entries; clearing drops those
 * and the signature-check entries as well. The functions that take a context return at once when
 * it is null.
 */
#include "pgp/PGPMessageState.h"

#include "crypto/OpenPGPNumbers.h"
#include "pgp/PGPCipher.h"

#include <Arcavel/VXCertificateStore.h>

namespace {

/// A block cipher with no algorithm named: the session key that tells which one is still sealed.
constexpr auto kSealedBlockCipher = static_cast<VX_ENCRYPT_METHOD>(0x6600);

/// Everything the reader may keep per message, its signature checks included.
constexpr VXCSTR kStateNames[] = {VX_PGP_STATE_SESSION_KEY,
                                  VX_PGP_STATE_PASSPHRASE_PACKETS,
                                  VX_PGP_STATE_RECIPIENT_PACKETS,
                                  L"VXHashVector.bin",
                                  L"VXHashVector.txt",
                                  L"VXPacketStack",
                                  L"VXStreamStack",
                                  L"VXStreamWithHash",
                                  L"VXBufferSignStack"};

void keepPacket(VXArchiveContext& context, VXArchiveRootFolder* message, VXCSTR name, VXPtr<PGPPacketBody> packet)
{
    // The cast gives null both when nothing is stored under the name and when the stored object is
    // of another type; either way a new list takes its place.
    VXPtr<PGPPacketList> list(dynamic_cast<PGPPacketList*>(context.getArchiveObject(message, name).get()));
    if (!list) {
        list = vxMake<PGPPacketList>();
        context.setArchiveObject(message, name, list);
    }
    list->packets.push_back(std::move(packet));
}

} // namespace

VXPtr<VXEncryptionInformation> PGPMessageProtection::information(VXSession* session) const
{
    const VXUINT32 flags =
        (hasPassphrase ? VX_ENCRYPT_FLAG_PASSWORD : 0) | (hasRecipients ? VX_ENCRYPT_FLAG_CERTIFICATE : 0);
    // Without a cipher the method is the sealed marker and the key length 0. With one, the key
    // size in bytes becomes bits: 32 * 8 = 256.
    const auto method = cipher ? static_cast<VX_ENCRYPT_METHOD>(vxPGPCrypt2CALG(*cipher)) : kSealedBlockCipher;
    const VXUINT32 keyLength = cipher ? vxPGPKeySize(*cipher) * 8 : 0;
    // Stays null when there are no keys or no session to create the store with.
    VXCertificateStorePtr store;
    if (!keys.empty() && session) {
        store = vxCreateCertificateStore(session, VX_STORE_MEMORY);
        for (const VXCertificatePtr& key : keys)
            store->add(key);
    }
    return vxCreateEncryptionInformation(method, flags, keyLength, store);
}

void vxReportPGPRecipientPacket(VXArchiveContext* context, VXArchiveRootFolder* message, VXBytes body)
{
    if (!context)
        return;
    const auto packet = vxMake<PGPPacketBody>(body);
    // The packet is kept before the listeners are told, so it is already in the list when they are
    // called.
    keepPacket(*context, message, VX_PGP_STATE_RECIPIENT_PACKETS, packet);
    context->notifySetObject(message, nullptr, VX_PROGRESS_PGP_SESSION_KEY, VX_IID_PGP_PACKET, packet);
}

void vxKeepPGPPassphrasePacket(VXArchiveContext* context, VXArchiveRootFolder* message, VXBytes body)
{
    if (context)
        keepPacket(*context, message, VX_PGP_STATE_PASSPHRASE_PACKETS, vxMake<PGPPacketBody>(body));
}

void vxKeepPGPSessionKey(VXArchiveContext* context, VXArchiveRootFolder* message, VXBYTE cipher, VXBytes key)
{
    if (!context)
        return;
    const auto kept = vxMake<PGPSessionKeyObject>();
    kept->cipher = cipher;
    kept->key.appendData(key);
    context->setArchiveObject(message, VX_PGP_STATE_SESSION_KEY, kept);
}

void vxForgetPGPSessionKeys(VXArchiveContext* context, VXArchiveRootFolder* message)
{
    if (!context)
        return;
    for (VXCSTR name : {VX_PGP_STATE_SESSION_KEY, VX_PGP_STATE_PASSPHRASE_PACKETS, VX_PGP_STATE_RECIPIENT_PACKETS})
        context->setArchiveObject(message, name, nullptr);
}

void vxClearPGPReaderState(VXArchiveContext* context, VXArchiveRootFolder* message)
{
    if (!context)
        return;
    for (VXCSTR name : kStateNames)
        context->setArchiveObject(message, name, nullptr);
}
