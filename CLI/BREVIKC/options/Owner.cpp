#include "BREVIKC/options/Owner.h"

#include "BREVIKC/console/Report.h"
#include "BREVIKC/options/Settings.h"
#include "BREVIKC/options/ValueParsers.h"

#include <cerrno>
#include <grp.h>
#include <pwd.h>

namespace {

constexpr std::size_t kMaxNameLength = 1023;
constexpr std::size_t kFirstBufferSize = 4096;
/// To the system, the id with all bits set means "leave it as it is".
constexpr VXUINT32 kMaxId = VXUINT32_MAX - 1;

template <class Entry, class Id>
std::optional<VXUINT32> findId(const std::string& name, int (*lookUp)(const char*, Entry*, char*, std::size_t, Entry**),
                               Id Entry::*id)
{
    if (name.size() > kMaxNameLength)
        return std::nullopt;

    Entry entry{};
    Entry* found = nullptr;
    std::vector<char> buffer(kFirstBufferSize);
    while (lookUp(name.c_str(), &entry, buffer.data(), buffer.size(), &found) == ERANGE)
        buffer.resize(2 * buffer.size());
    return found ? found->*id : parseNumber(name, 0, kMaxId);
}

void impose(const std::string& name, std::optional<VXUINT32> found, MessageId warning, VXUINT32& id, bool& given)
{
    if (found) {
        id = *found;
        given = true;
    } else {
        reportWarning(warning, VXString(name));
    }
}

} // namespace

void parseOwner(ItemSettings& settings, std::string_view text)
{
    const std::size_t colon = text.find(':');
    const std::string userName(text.substr(0, colon));
    const std::string groupName(colon == text.npos ? "" : text.substr(colon + 1));
    if (!userName.empty()) {
        impose(userName, findId(userName, getpwnam_r, &passwd::pw_uid), WARN_INVALID_OWNER, settings.ownerUid,
               settings.ownerUidGiven);
    }
    if (!groupName.empty()) {
        impose(groupName, findId(groupName, getgrnam_r, &group::gr_gid), WARN_INVALID_GROUP, settings.ownerGid,
               settings.ownerGidGiven);
    }
}
