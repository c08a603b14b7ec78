/*
 * Turns a node tree back into text by recursion. An element writes its start tag, its content and
 * its end tag, and the content step calls back for each child element. Everything is appended to
 * one string; the depth serves only for the tabs of formatted output.
 */
#include "XMLWriter.h"

#include "XMLEntities.h"
#include "XMLNode.h"
#include "XMLTokenizer.h"

namespace {

/// A name as it stands in a tag. The parser takes any word for a name, as in the slip "<a/ >"; spaces around such a
/// one keep the tag from reading as other markup next time.
std::string tagName(const std::string& name)
{
    // An element named "PRE" written as "<PRE>" would be read back as a clear section, "a/" as a
    // short tag and "/a" as an end tag. "< PRE >" is read as a plain name.
    const bool looksLikeMarkup =
        name.ends_with('/') || name.starts_with('/') || findXMLClearTag("<" + name + ">") != nullptr;
    return looksLikeMarkup ? " " + name + " " : name;
}

class Writer {
public:
    Writer(std::string& out, bool formatted) : m_out(out), m_formatted(formatted) {}

    void writeElement(const XMLNode& element, size_t depth);

private:
    void writeStartTag(const XMLNode& element, size_t depth);
    void writeContent(const XMLNode& element, size_t depth);
    void beginLine(size_t depth) { m_out.append(m_formatted ? depth : 0, '\t'); }
    void endLine() { m_out.append(m_formatted ? "\n" : ""); }

    std::string& m_out;
    bool m_formatted;
};

void Writer::writeElement(const XMLNode& element, size_t depth)
{
    if (element.isNamedElement())
        writeStartTag(element, depth);
    writeContent(element, depth);
    // Must use the same test as writeStartTag, which has already closed a childless element with
    // "/>".
    if (element.isNamedElement() && !element.children.empty()) {
        beginLine(depth);
        m_out.append("</").append(tagName(element.name)).append(">");
        endLine();
    }
}

void Writer::writeStartTag(const XMLNode& element, size_t depth)
{
    beginLine(depth);
    m_out.append("<").append(tagName(element.name));
    for (const auto& [name, value] : element.attributes) {
        if (name.empty())
            continue;
        m_out.append(" ").append(name).append("=\"");
        // A missing value is written as empty quotes, which the parser reads back as a missing
        // value.
        if (value)
            appendXMLEscaped(m_out, *value);
        m_out.append("\"");
    }
    m_out.append(element.children.empty() ? "/>" : ">");
    endLine();
}

void Writer::writeContent(const XMLNode& element, size_t depth)
{
    for (const XMLNode::Ptr& child : element.children) {
        if (child->kind == XMLNode::Kind::Element) {
            // A nameless root has no line of its own, so its children stay at depth 0; below a
            // named element they move one tab in.
            writeElement(*child, element.isNamedElement() ? depth + 1 : depth);
        } else if (child->kind == XMLNode::Kind::Clear) {
            beginLine(depth);
            // Written without escaping, because the tokenizer returns this content undecoded and
            // entities would become part of it.
            m_out.append(child->clearTag->open).append(child->text).append(child->clearTag->close);
            endLine();
        } else if (!child->text.empty()) {
            beginLine(depth);
            appendXMLEscaped(m_out, child->text);
            endLine();
        }
    }
}

} // namespace

std::string writeXML(const XMLNode& node, bool formatted)
{
    std::string text;
    Writer(text, formatted).writeElement(node, 0);
    return text;
}
