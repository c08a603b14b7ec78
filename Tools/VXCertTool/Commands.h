#pragma once

#include "VXCertTool/Options.h"

class VXSession;

// The commands. Each prints what it does and what goes wrong, and returns whether it succeeded. Missing arguments end
// the run with the usage text, and errors of the engine pass through.
namespace certtool {

bool addCerts(VXSession* session, const Options& options);
/// With -crl, only the certificate's CRLs.
bool delCerts(VXSession* session, const Options& options);
bool exportCert(VXSession* session, const Options& options);
bool listCerts(VXSession* session, const Options& options);
bool listKeys(VXSession* session, const Options& options);
bool viewCerts(VXSession* session, const Options& options);
bool upgradeDB(VXSession* session, const Options& options);

} // namespace certtool
