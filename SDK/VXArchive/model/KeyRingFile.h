#pragma once

#include <Arcavel/VXStream.h>

class VXSession;

/// Opens the secret OpenPGP key ring for `VX_STORE_MY`, else the public one; empty when there is none.
///
/// The ring is the file that the session's path names, else the one that the environment names, else the first
/// usual one in the user's folder. A ring that is named but missing is not replaced by another. The name that
/// was settled on is left in the session's path.
VXStreamPtr vxOpenKeyRingFile(VXSession& session, VXUINT32 kind);
