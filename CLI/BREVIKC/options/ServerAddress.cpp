#include "BREVIKC/options/ServerAddress.h"

#include "BREVIKC/console/MessageIds.h"
#include "BREVIKC/options/ValueParsers.h"

namespace {

constexpr std::size_t kMaxAddressLength = 260;

/// Cuts `text` at the first `separator` and returns what followed it.
std::optional<std::string_view> cutAt(std::string_view& text, char separator)
{
    const std::size_t position = text.find(separator);
    if (position == text.npos)
        return std::nullopt;
    const std::string_view tail = text.substr(position + 1);
    text = text.substr(0, position);
    return tail;
}

} // namespace

VXUINT32 parseUserServerPath(std::string_view text, ServerAddress& address)
{
    if (text.size() > kMaxAddressLength)
        return ERR_SUB_OPTION_TOO_LONG;

    address = {};
    if (const auto host = cutAt(text, '@')) {
        address.password = cutAt(text, ':').value_or("");
        address.account = cutAt(address.password, ':').value_or("");
        address.user = text;
        text = *host;
    }
    address.path = cutAt(text, '/').value_or("");
    address.flags = cutAt(text, ',').value_or("");
    if (auto digits = cutAt(text, ':')) {
        // A port given by name would be dropped, and the server reached on another.
        const std::size_t length = digits->size();
        address.port = takeDigits(*digits, VXUINT16_MAX);
        if (!address.port || (length > 0 && digits->size() == length))
            return ERR_UNKNOWN_SUB_OPTION;
    }
    address.server = text;
    return 0;
}

VXUINT32 parseServer(std::string_view text, ServerAddress& address)
{
    if (const VXUINT32 status = parseUserServerPath(text, address))
        return status;
    if (address.server.empty())
        return ERR_UNKNOWN_SUB_OPTION;
    return 0;
}

std::string serverAndPort(const ServerAddress& address)
{
    std::string text(address.server);
    if (address.port.value_or(0) != 0)
        text += ':' + std::to_string(*address.port);
    return text;
}
