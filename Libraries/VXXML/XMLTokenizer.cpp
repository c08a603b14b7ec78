/*
 * Cuts the text into tokens on demand, choosing the kind from the first character after any
 * whitespace. Tokens are views into the text, and the position is the only state that moves.
 * Before an error is thrown the position is moved past the faulty part, so that the caller can
 * report where it lies.
 */
#include "XMLTokenizer.h"

#include "XMLNode.h"

#include <algorithm>

namespace {

using enum XMLToken::Kind;

// Matching is exact, including case: "<pre>" or "<Script x>" is an ordinary tag. Tokens and nodes
// keep pointers to these entries, so they must have static lifetime.
constexpr XMLClearTag kClearTags[] = {
    {"<![CDATA[", "]]>"}, {"<PRE>", "</PRE>"}, {"<Script>", "</Script>"},
    {"<!--", "-->"},      {"<!DOCTYPE", ">"},  {"<?", "?>"},
};

constexpr std::string_view kWordDelimiters = " \t\r\n<=>";
constexpr std::string_view kEndTagStart = "</";
constexpr std::string_view kShortClose = "/>";

} // namespace

const XMLClearTag* findXMLClearTag(std::string_view text)
{
    const auto tag =
        std::ranges::find_if(kClearTags, [&](const XMLClearTag& each) { return text.starts_with(each.open); });
    return tag == std::end(kClearTags) ? nullptr : tag;
}

XMLToken XMLTokenizer::next()
{
    m_position = std::min(m_text.find_first_not_of(kXMLWhitespace, m_position), m_text.size());
    const std::string_view text = rest();
    if (text.empty())
        return take(End, 0);
    if (text == "<" || text == "/") {
        ++m_position;
        throw XMLError::InvalidTag;
    }

    switch (text.front()) {
    case '"':
    case '\'':
        return takeQuoted();
    case '=':
        return take(Equals, 1);
    case '>':
        return take(TagClose, 1);
    case '<':
        // Has to come before the tests for "</" and "<", since every opening delimiter starts with
        // "<" too.
        if (const XMLClearTag* tag = findXMLClearTag(text))
            return takeClearSection(*tag);
        return text.starts_with(kEndTagStart) ? take(EndTagStart, kEndTagStart.size()) : take(TagStart, 1);
    default:
        return text.starts_with(kShortClose) ? take(ShortClose, kShortClose.size()) : takeWord();
    }
}

XMLToken XMLTokenizer::take(XMLToken::Kind kind, size_t length)
{
    const XMLToken token{.kind = kind, .text = rest().substr(0, length), .offset = m_position};
    m_position += length;
    return token;
}

XMLToken XMLTokenizer::takeClearSection(const XMLClearTag& tag)
{
    // The token's offset stays at the opening delimiter, where the parser ends the text before it;
    // only its content is replaced below.
    XMLToken token = take(Clear, tag.open.size());
    const size_t length = rest().find(tag.close);
    if (length == std::string_view::npos)
        throw XMLError::UnmatchedEndTag;

    token.text = rest().substr(0, length);
    token.clearTag = &tag;
    m_position += length + tag.close.size();
    return token;
}

XMLToken XMLTokenizer::takeQuoted()
{
    const size_t closingQuote = rest().find(rest().front(), 1);
    if (closingQuote == std::string_view::npos) {
        m_position = m_text.size();
        throw XMLError::UnmatchedQuote;
    }
    return take(Quoted, closingQuote + 1);
}

XMLToken XMLTokenizer::takeWord()
{
    const std::string_view text = rest();
    size_t length = std::min(text.find_first_of(kWordDelimiters), text.size());
    // In "a/>" the search stops at ">" with length 2, and this gives the slash back so that "/>"
    // becomes the next token. In "a/b" the slash stays part of the word. The length cannot drop to
    // 0, as next() has already taken a leading "/>".
    if (text.substr(length - 1).starts_with(kShortClose))
        --length;
    return take(Word, length);
}
