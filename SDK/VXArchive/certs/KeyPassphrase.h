#pragma once

#include <Arcavel/VXBuffer.h>

#include <optional>

class VXSession;

/// Asks the session's key-password listener once, with VX_PASSWORD bits in `request`, about the key or file `name`.
/// The answer has no terminator and may be empty. Nothing when the listener declines, or there is no listener or
/// session.
///
/// A listener may give the same answer for ever, so a wrong one is no reason to ask again.
std::optional<VXSimpleSecureBuffer> vxAskKeyPassphrase(VXSession* session, VXCSTR name, VXUINT32 request);

/// `password` in the form in which a listener would give it.
VXSimpleSecureBuffer vxPassphraseBytes(VXCSTR password);
