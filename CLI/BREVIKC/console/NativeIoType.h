#pragma once

#include <Arcavel/VXTypes.h>

#include <vector>

/// The record formats that a z/OS archiver has noted in the extra field of a ZIP entry for a data set that is not VSAM.
/// The search ends quietly where the field is damaged.
std::vector<VXUINT16> findNativeIoTypes(VXBytes extraField);
