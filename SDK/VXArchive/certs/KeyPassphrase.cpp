#include "certs/KeyPassphrase.h"

#include <Arcavel/VXListeners.h>
#include <Arcavel/VXLocale.h>
#include <Arcavel/VXSession.h>
#include <Arcavel/VXStat.h>

#include <algorithm>

namespace {

void cutAtTerminator(VXBuffer& text)
{
    text.resize(std::ranges::find(text, 0) - text.begin());
}

} // namespace

std::optional<VXSimpleSecureBuffer> vxAskKeyPassphrase(VXSession* session, VXCSTR name, VXUINT32 request)
{
    const VXPtr<VXPasswordListener> listener = session ? session->getKeyPasswordListener() : nullptr;
    if (!listener)
        return std::nullopt;
    VXStat subject;
    subject.setName(name);
    VXSimpleSecureBuffer passphrase;
    const VXUINT32 answer = listener->onNeedPassword(nullptr, subject, request, 0, 0, passphrase, nullptr);
    VX_RAISE_IF(answer == VX_E_ABORT, VX_E_ABORT);
    if (answer != VX_S_OK)
        return std::nullopt;
    cutAtTerminator(passphrase);
    return passphrase;
}

VXSimpleSecureBuffer vxPassphraseBytes(VXCSTR password)
{
    VXSimpleSecureBuffer passphrase;
    vxUnicode2Code(passphrase, password);
    cutAtTerminator(passphrase);
    return passphrase;
}
