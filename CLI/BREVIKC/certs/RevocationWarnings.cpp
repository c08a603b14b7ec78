/*
 * Tests two independent bits, so a status with both set gives two warnings for the same
 * certificate, the expired list first.
 */
#include "BREVIKC/certs/RevocationWarnings.h"

#include "BREVIKC/console/Report.h"

#include <Arcavel/VXCertificate.h>

void reportRevocationDoubts(VXUINT32 status, VXCSTR certificate, bool lineEnd)
{
    if (status & VX_CERT_STATUS_REVOCATION_LIST_EXPIRED)
        reportWarning(WARN_REVOCATION_LIST_EXPIRED, certificate, lineEnd);
    if (status & VX_CERT_STATUS_REVOCATION_UNKNOWN)
        reportWarning(WARN_REVOCATION_NOT_CHECKED, certificate, lineEnd);
}
