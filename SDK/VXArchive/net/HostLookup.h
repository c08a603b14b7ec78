#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <netdb.h>

using VXAddresses = std::unique_ptr<addrinfo, void (*)(addrinfo*)>;

/// Looks up the stream addresses of `host` for `port` on a thread of the system's, so that a name server that keeps
/// silent is given up at `deadline` (none: waits as long as the system does), and as soon as `interrupted` says so,
/// instead of when the system's own time-outs end. A look-up given up goes on in the background until the system ends
/// it. Raises VX_E_ABORT when interrupted, a VXFileException of VX_E_FILE_CANNOT_CONNECT with ETIMEDOUT at the
/// deadline, and VX_E_FILE_CANNOT_CONNECT when the name is not known.
VXAddresses vxLookUpHost(const std::string& host, const std::string& port,
                         const std::optional<std::chrono::steady_clock::time_point>& deadline,
                         const std::function<bool()>& interrupted);
