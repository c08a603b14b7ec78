#pragma once

// What the reader's and the writer's requests to the password listener have in common.

#include <Arcavel/VXArchiveFolder.h>
#include <Arcavel/VXCertificate.h>
#include <Arcavel/VXListeners.h>

class VXArchiveContext;

/// Asks about `item`, or without one about the directory of `archive`, and returns the listener's answer; an abort is
/// raised. `purpose` is `VX_PASSWORD_FOR_DECRYPT` or `VX_PASSWORD_FOR_ENCRYPT`. `password` comes back without a
/// terminator, and empty unless the answer is `VX_S_OK`.
VXUINT32 vxZipAskPassword(VXPasswordListener& listener, VXArchiveRootFolder& archive, const VXArchiveItem* item,
                          VXUINT32 purpose, VX_ENCRYPT_METHOD method, VXUINT32 keyKinds, VXUINT32 retry,
                          VXSimpleSecureBuffer& password, VXPtr<VXCertificateStore>* recipients);

/// Tells the listeners how `item`, or the directory, is encrypted, if the context, which may be null, wants to know.
void vxZipReportEncryption(VXArchiveContext* context, VXArchiveRootFolder& archive, VXArchiveItem* item,
                           VX_ENCRYPT_METHOD method, VXUINT32 keyLength, VXUINT32 flags,
                           const VXCertificateList& recipients, bool isCopy = false);
