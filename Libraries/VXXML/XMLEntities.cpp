/*
 * Translates between plain characters and their entity form in both directions from one shared
 * table, so whatever is escaped here decodes to the same text.
 */
#include "XMLEntities.h"

#include <algorithm>
#include <array>

namespace {

struct Entity {
    char character;
    std::string_view text;
};

constexpr std::array<Entity, 5> kEntities{{
    {'&', "&amp;"},
    {'<', "&lt;"},
    {'>', "&gt;"},
    {'"', "&quot;"},
    {'\'', "&apos;"},
}};

} // namespace

void appendXMLEscaped(std::string& out, std::string_view text)
{
    for (const char character : text) {
        if (const auto entity = std::ranges::find(kEntities, character, &Entity::character); entity != kEntities.end())
            out += entity->text;
        else
            out += character;
    }
}

std::string decodeXMLEntities(std::string_view text)
{
    std::string decoded;
    for (size_t ampersand; (ampersand = text.find('&')) != std::string_view::npos;) {
        decoded += text.substr(0, ampersand);
        text.remove_prefix(ampersand);
        const auto entity = std::ranges::find_if(kEntities, [&](const Entity& e) { return text.starts_with(e.text); });
        const bool known = entity != kEntities.end();
        decoded += known ? entity->character : '&';
        // What has been decoded is not looked at again. "&amp;lt;" gives "&" and leaves "lt;" to
        // be copied, so the result is "&lt;" and not "<".
        text.remove_prefix(known ? entity->text.size() : 1);
    }
    return decoded += text;
}
