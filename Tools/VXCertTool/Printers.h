#pragma once

#include "VXCertTool/Options.h"

#include <Arcavel/VXCRL.h>

#include <string>

namespace certtool {

// Both print one numbered entry of a listing, as -v and -pemout ask, and return false when it cannot be shown.
bool printCertificate(const Options& options, const VXCertificate& certificate, unsigned number);
bool printCRL(const Options& options, const VXCRL& crl, unsigned number);

/// Indented lines of hexadecimal digits, with a blank after every `groupSize` bytes.
void printDataBlob(VXBytes bytes, std::size_t groupSize = 1);

/// `der` as Base64 lines between the BEGIN and END lines of `label`.
VXBuffer encodePem(std::string_view label, VXBytes der);

} // namespace certtool
