/*
 * Maps each parse error to a fixed English text, a literal that the caller must not free.
 */
#include "XMLError.h"

const char* xmlErrorText(XMLError error)
{
    switch (error) {
    case XMLError::None:
        return "No error";
    case XMLError::MissingStartTagName:
        return "Missing start tag name";
    case XMLError::MissingEndTagName:
        return "Missing end tag name";
    case XMLError::UnmatchedQuote:
        return "Unmatched quote";
    case XMLError::UnmatchedEndTag:
        return "Unmatched end tag";
    case XMLError::UnexpectedToken:
        return "Unexpected token found";
    case XMLError::InvalidTag:
        return "Invalid tag found";
    }
    // Reached for a number without an enumerator, as the codes have gaps such as 1 and 2.
    return "Unknown";
}
