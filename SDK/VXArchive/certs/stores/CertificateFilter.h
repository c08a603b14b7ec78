#pragma once

#include <Arcavel/VXCertificateStore.h>

/// Whether the certificate passes the VX_CERTS `flags`.
VXBOOL vxPassesFlags(const VXCertificate& certificate, VXUINT32 flags);

VXBOOL vxMatches(const VXCertificate& certificate, const VXCertificateStore::VXSelect& criterion);
