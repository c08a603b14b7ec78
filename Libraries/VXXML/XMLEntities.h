#pragma once

#include <string>
#include <string_view>

/// Appends `text` to `out` with the characters & < > " ' written as the five standard entities.
void appendXMLEscaped(std::string& out, std::string_view text);

/// Decodes the five standard entities. Any other ampersand stands for itself.
std::string decodeXMLEntities(std::string_view text);
