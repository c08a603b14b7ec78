#pragma once

#include <Arcavel/VXArchiveContext.h>

/// At the end of a step of `kind`, sends the encryption information that `vxSetSecurityInformation` held back.
void reportSecurityInformation(VXArchiveContext& context, VXArchiveRootFolder* root, VXArchiveItem* item,
                               VX_PROGRESS kind);
