#pragma once

#include <string_view>

struct ItemSettings;

/// Sets the owner to impose from "user", "user:group" or ":group", as names or numbers. Warns of a half that is
/// neither.
void parseOwner(ItemSettings& settings, std::string_view text);
