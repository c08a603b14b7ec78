#pragma once

#include <Arcavel/VXString.h>

/// Warns, naming `certificate`, of each revocation check that `status` (VX_CERT_STATUS bits) says was asked for and
/// could not be made: a revocation list that is past its next update, and a certificate that neither a current list
/// nor a responder vouched for. Such a certificate counts as not revoked, and is used; the warnings make the run's
/// status say so. Without `lineEnd` the caller completes the line.
void reportRevocationDoubts(VXUINT32 status, VXCSTR certificate, bool lineEnd = true);
