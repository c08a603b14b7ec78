#pragma once

#include "XMLError.h"
#include "XMLNode.h"

/// Elements may be nested this deep, which bounds the stack that every walk over a tree needs.
inline constexpr unsigned kXMLMaxDepth = 256;

struct XMLParseResult {
    XMLNode::Ptr root; ///< Nameless, with the top-level elements as its children. Null after an error.
    XMLError error = XMLError::None;
    size_t line = 0; ///< With `column`, both from 1: the position just past the token at fault.
    size_t column = 0;
    bool cutShort = false; ///< The text ended inside a tag or an element, as a file cut short does.
};

/// Parses 8-bit XML text. The parser forgives what hand-edited files get wrong: elements left open, stray end tags,
/// several top-level elements and unquoted values. It knows no namespaces and only the five standard entities.
/// Comments, declarations, CDATA sections and the like are kept verbatim; texts lose their outer whitespace.
XMLParseResult parseXML(std::string_view text);
