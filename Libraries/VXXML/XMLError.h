#pragma once

/// Why a text is not a document.
enum class XMLError {
    None = 0,
    MissingStartTagName = 3,
    MissingEndTagName = 4,
    UnmatchedQuote = 5,
    UnmatchedEndTag = 6, ///< Also a clear section that is never closed.
    UnexpectedToken = 7, ///< Also elements nested too deeply.
    InvalidTag = 8,
};

const char* xmlErrorText(XMLError error);
