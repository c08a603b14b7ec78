#pragma once

#include <memory>
#include <vector>

class TokenModule;
class VXSession;

/// The modules that "pkcs11.cfg" names and that could be loaded. The process keeps them until `vxReleasePKCS11`.
/// Thread-safe.
std::vector<std::shared_ptr<TokenModule>> vxGetTokenModules(VXSession& session);
