#include "BREVIKC/commands/listeners/PGPVerifyRecipient.h"

#include "BREVIKC/options/CertificateLookup.h"
#include "BREVIKC/options/ZipOptions.h"

#include <Arcavel/VXOpenPGPKey.h>
#include <Arcavel/VXOpenPGPMessage.h>

namespace {

/// The body of the packet begins with its version, the key id and the key's algorithm.
constexpr std::size_t kKeyIdOffset = 1;
constexpr std::size_t kShortestBody = kKeyIdOffset + VX_PGP_KEY_ID_SIZE + 1;

} // namespace

void PGPVerifyRecipient::setObject(VXArchiveRootFolder*, VXArchiveItem*, VX_PROGRESS kind, VXUINT32, VXObject* object)
{
    const auto* packet = kind == VX_PROGRESS_PGP_SESSION_KEY ? vx_qi<VXPGPPacket>(object) : nullptr;
    if (m_found || !m_options.verifyRecipients || !packet || packet->getData().size() < kShortestBody)
        return;
    m_found = findVerifyRecipientKey(m_options, packet->getData().subspan(kKeyIdOffset, VX_PGP_KEY_ID_SIZE));
}
