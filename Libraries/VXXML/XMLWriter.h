#pragma once

#include <string>

struct XMLNode;

/// The text of a node and all that it holds. Formatted text has a line for every tag, text and clear section, with
/// one tab per level; a text is indented like the tags of its element. No declaration is added.
std::string writeXML(const XMLNode& node, bool formatted);
