/*
 * Builds a node tree from the tokenizer's output. The parser alternates between a run of text and
 * one piece of markup, and keeps a stack of open elements whose top receives new nodes. Errors
 * travel as thrown XMLError values up to parseXML, which drops the partial tree and turns the
 * tokenizer's position into a line and column.
 */
#include "XMLParser.h"

#include "XMLEntities.h"
#include "XMLTokenizer.h"

#include <algorithm>

namespace {

using enum XMLToken::Kind;

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

std::optional<std::string> attributeValue(const XMLToken& token)
{
    // A quoted token holds at least its two quotes, so the subtraction cannot wrap. Empty quotes
    // give no value, just like an attribute without "=".
    const std::string_view value = token.kind == Quoted ? token.text.substr(1, token.text.size() - 2) : token.text;
    return value.empty() ? std::nullopt : std::optional(decodeXMLEntities(value));
}

/// Builds the tree under a root. Throws an XMLError where the text is not a document.
class Parser {
public:
    Parser(std::string_view text, XMLNode& root) : m_text(text), m_tokens(text), m_open{&root} {}

    void parse();
    size_t position() const { return m_tokens.position(); }
    bool isCutShort() const { return m_cutShort; }

private:
    bool parseMarkup(const XMLToken& token);
    void parseStartTag();
    XMLToken parseAttribute(XMLNode& element, std::string_view name);
    bool parseEndTag();
    void addText(size_t begin, size_t end);
    XMLNode& current() const { return *m_open.back(); }
    size_t depth() const { return m_open.size() - 1; }

    std::string_view m_text;
    XMLTokenizer m_tokens;
    // Plain pointers suffice: the tree owns the nodes, and none is removed while parsing. The root
    // stays at the bottom, so current() has a node to return.
    std::vector<XMLNode*> m_open; ///< The root, then the elements whose end tag is still to come.
    bool m_cutShort = false;
};

void Parser::parse()
{
    XMLToken token;
    do {
        token = m_tokens.next();
        // Text is cut from the source between two offsets rather than joined from tokens, which
        // keeps its inner spacing and any quotes or equals signs.
        const size_t textBegin = token.offset;
        while (token.kind == Word || token.kind == Quoted || token.kind == Equals)
            token = m_tokens.next();
        // Text with no markup after it is not added to the tree.
        if (token.kind == End) {
            m_cutShort |= depth() > 0;
            return;
        }
        addText(textBegin, token.offset);
    } while (parseMarkup(token));
}

/// False when the document ends here.
bool Parser::parseMarkup(const XMLToken& token)
{
    switch (token.kind) {
    case TagStart:
        parseStartTag();
        return true;
    case EndTagStart:
        return parseEndTag();
    case Clear:
        current().addClear(*token.clearTag, token.text);
        return true;
    default:
        throw XMLError::UnexpectedToken;
    }
}

void Parser::parseStartTag()
{
    const XMLToken name = m_tokens.next();
    if (name.kind != Word)
        throw XMLError::MissingStartTagName;
    // The root does not count, so 256 nested elements are accepted and a 257th fails, even one
    // that closes itself.
    if (depth() == kXMLMaxDepth)
        throw XMLError::UnexpectedToken;

    XMLNode& element = current().addElement(name.text);
    XMLToken token = m_tokens.next();
    while (token.kind == Word)
        token = parseAttribute(element, token.text);

    // Only ">" leaves the element open for content. After "/>" the stack is unchanged, and the
    // next node becomes a sibling.
    if (token.kind == TagClose)
        m_open.push_back(&element);
    else if (token.kind == End)
        m_cutShort = true;
    else if (token.kind != ShortClose)
        throw XMLError::UnexpectedToken;
}

/// Returns the token that follows the attribute. One that the end of the text cuts short is dropped.
XMLToken Parser::parseAttribute(XMLNode& element, std::string_view name)
{
    const XMLToken afterName = m_tokens.next();
    // The token read to look for "=" already belongs to what follows, so it is handed back for the
    // caller's loop to go on with.
    if (afterName.kind != Equals) {
        if (afterName.kind != End)
            element.attributes.push_back({std::string(name), std::nullopt});
        return afterName;
    }

    const XMLToken value = m_tokens.next();
    if (value.kind == Word || value.kind == Quoted)
        element.attributes.push_back({std::string(name), attributeValue(value)});
    else if (value.kind != End)
        throw XMLError::UnexpectedToken;
    // If the value was missing because the text ended, this yields End once more, which the caller
    // records as cut short.
    return m_tokens.next();
}

/// Closes the innermost element of the tag's name and all that are open inside it.
/// False for an end tag outside all elements, which ends the document.
bool Parser::parseEndTag()
{
    const XMLToken name = m_tokens.next();
    if (name.kind != Word || m_tokens.next().kind != TagClose)
        throw XMLError::MissingEndTagName;
    if (depth() == 0)
        return false;

    // With a, b and c open, an end tag for b pops c here and b below, leaving a current. A name
    // that matches no open element empties the stack down to the root and throws.
    while (current().name != name.text) {
        m_open.pop_back();
        if (depth() == 0)
            throw XMLError::UnmatchedEndTag;
    }
    m_open.pop_back();
    return true;
}

void Parser::addText(size_t begin, size_t end)
{
    const std::string_view text = m_text.substr(begin, end - begin);
    if (!text.empty())
        current().addText(decodeXMLEntities(text.substr(0, text.find_last_not_of(kXMLWhitespace) + 1)));
}

XMLParseResult failure(XMLError error, std::string_view textRead)
{
    const size_t lastLineFeed = textRead.rfind('\n');
    const size_t lineStart = lastLineFeed == std::string_view::npos ? 0 : lastLineFeed + 1;
    return {
        .root = nullptr,
        .error = error,
        .line = static_cast<size_t>(std::ranges::count(textRead, '\n')) + 1,
        .column = textRead.size() - lineStart + 1,
    };
}

} // namespace

XMLParseResult parseXML(std::string_view text)
{
    // Left in place, the mark would be read as a word and become a text node ahead of the first
    // tag.
    if (text.starts_with(kByteOrderMark))
        text.remove_prefix(kByteOrderMark.size());

    auto root = std::make_shared<XMLNode>();
    Parser parser(text, *root);
    try {
        parser.parse();
    } catch (XMLError error) {
        return failure(error, text.substr(0, parser.position()));
    }
    return {.root = std::move(root), .cutShort = parser.isCutShort()};
}
