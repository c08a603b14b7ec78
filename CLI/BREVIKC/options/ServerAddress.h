#pragma once

#include <Arcavel/VXTypes.h>

#include <optional>
#include <string>
#include <string_view>

/// The fields of "user:password:account@server:port,flags/path", each of which may be left out.
struct ServerAddress {
    std::string_view user;
    std::string_view password;
    std::string_view account;
    std::string_view server;
    std::optional<VXUINT32> port;
    std::string_view flags;
    std::string_view path;
};

/// The fields point into `text`. Returns 0, or the error for a text that is too long or a port that does not begin
/// with a number up to 65535 (an empty one is 0: none given).
VXUINT32 parseUserServerPath(std::string_view text, ServerAddress& address);
/// The same for an address that must name its server.
VXUINT32 parseServer(std::string_view text, ServerAddress& address);
/// "server:port", or the server alone when no port other than 0 was given: the form in which a setting keeps both.
std::string serverAndPort(const ServerAddress& address);
