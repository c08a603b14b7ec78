#pragma once

#include "XMLError.h"

#include <string_view>

struct XMLClearTag;

inline constexpr std::string_view kXMLWhitespace = " \t\r\n";

/// The kind of clear section with which `text` begins, or null.
const XMLClearTag* findXMLClearTag(std::string_view text);

struct XMLToken {
    enum class Kind {
        End,
        Word,
        Quoted, ///< The text includes both quotes.
        Equals,
        TagStart,
        EndTagStart,
        TagClose,
        ShortClose,
        Clear, ///< A whole clear section; the text is what stands between its delimiters.
    };

    Kind kind = Kind::End;
    std::string_view text;
    size_t offset = 0;
    const XMLClearTag* clearTag = nullptr;
};

/// Cuts a text into tokens, skipping the whitespace between them. The text must outlive the tokens.
class XMLTokenizer {
public:
    explicit XMLTokenizer(std::string_view text) : m_text(text) {}

    /// Throws an XMLError when no token can be formed.
    XMLToken next();

    /// The offset just past the last token.
    size_t position() const { return m_position; }

private:
    XMLToken take(XMLToken::Kind kind, size_t length);
    XMLToken takeClearSection(const XMLClearTag& tag);
    XMLToken takeQuoted();
    XMLToken takeWord();
    std::string_view rest() const { return m_text.substr(m_position); }

    std::string_view m_text;
    size_t m_position = 0;
};
