/*
 * Offers a tree of XMLNode objects through the public element and attribute interfaces. The create
 * functions parse text and hand out a view of the root; from there viewOf makes a new view for
 * each element reached, while copyOf hands out attributes as copies. A node's link to its parent
 * is weak, so a view keeps its own element and what lies below it alive, but not what lies above:
 * to walk upwards, a caller must still hold a view further up.
 */
#include "XMLElement.h"

#include "XMLParser.h"
#include "XMLWriter.h"

#include <Arcavel/VXException.h>
#include <Arcavel/VXXMLValue.h>

#include <algorithm>
#include <cstring>

namespace {

class XMLAttribute final : public VXXMLAttribute {
public:
    explicit XMLAttribute(const XMLNode::Attribute& attribute) : m_attribute(attribute) {}

    const char* getName() const override { return m_attribute.name.c_str(); }
    const char* getValue() const override { return m_attribute.value ? m_attribute.value->c_str() : nullptr; }

private:
    // A copy, so it outlives later changes to the element's attribute list but does not follow
    // them.
    XMLNode::Attribute m_attribute;
};

VXXMLElementPtr viewOf(XMLNode* node)
{
    // shared_from_this requires that a shared pointer already owns the node.
    return node ? VXXMLElementPtr(vxMake<XMLElement>(node->shared_from_this())) : VXXMLElementPtr();
}

VXXMLAttributePtr copyOf(const XMLNode::Attribute* attribute)
{
    return attribute ? VXXMLAttributePtr(vxMake<XMLAttribute>(*attribute)) : VXXMLAttributePtr();
}

} // namespace

VXXMLElementPtr vxCreateXMLDocument(const char* text)
{
    // The parse result is destroyed at the end of this statement; by then the view shares the
    // root.
    return viewOf(parseXML(text ? text : "").root.get());
}

VXXMLElementPtr vxCreateWholeXMLDocument(const char* text)
{
    XMLParseResult parsed = parseXML(text ? text : "");
    return parsed.cutShort ? VXXMLElementPtr() : viewOf(parsed.root.get());
}

VXXMLElementPtr vxParseXMLBlob(const void* data, VXUINT32 size)
{
    // Parsing relies on a closing zero, so one must lie within `size` bytes; with a size of 0 none
    // can. What follows the first zero is ignored.
    if (!data || !std::memchr(data, '\0', size))
        return {};
    return vxCreateXMLDocument(static_cast<const char*>(data));
}

const char* XMLElement::getName() const
{
    return m_node && m_node->isNamedElement() ? m_node->name.c_str() : nullptr;
}

const char* XMLElement::getText() const
{
    const XMLNode* node = m_node ? m_node->findText() : nullptr;
    // An empty text reads as null, just like a missing one. The pointer is into the node and does
    // not outlast a change of its text.
    return node && !node->text.empty() ? node->text.c_str() : nullptr;
}

void XMLElement::setText(const char* text)
{
    if (!m_node)
        return;
    if (XMLNode* node = m_node->findText())
        node->text = text ? text : "";
    else if (text && *text)
        m_node->addText(text);
}

VXXMLElementPtr XMLElement::getParent() const
{
    return viewOf(m_node ? m_node->parent.lock().get() : nullptr);
}

VXBOOL XMLElement::isSameElement(const VXXMLElement* other) const
{
    // Each lookup makes a new view, so the nodes are compared and not the views. Two views whose
    // nodes are gone do not count as the same.
    const auto* view = dynamic_cast<const XMLElement*>(other);
    return m_node && view && view->m_node == m_node;
}

void XMLElement::clear()
{
    if (!m_node)
        return;
    m_node->name.clear();
    m_node->attributes.clear();
    m_node->removeChildren([](const XMLNode&) { return true; });
}

XMLNode::Attribute* XMLElement::lookUpAttribute(const char* name) const
{
    return m_node && name ? m_node->findAttribute(name) : nullptr;
}

void XMLElement::addAttribute(const char* name, const char* value)
{
    // Copied before anything is overwritten, since `value` may be the pointer that
    // getAttributeValue gave for this very attribute. Null is stored as no value, which differs
    // from an empty one.
    auto copy = value ? std::optional<std::string>(value) : std::nullopt;
    if (XMLNode::Attribute* attribute = lookUpAttribute(name))
        attribute->value = std::move(copy);
    else if (m_node && name)
        m_node->attributes.push_back({name, std::move(copy)});
}

void XMLElement::addAttributeUINT32(const char* name, VXUINT32 value, int base)
{
    addAttribute(name, vxWriteUINT64(value, base).c_str());
}

VXBOOL XMLElement::removeAttribute(const char* name)
{
    const XMLNode::Attribute* attribute = lookUpAttribute(name);
    // The pointer lies in the vector's own array, so its distance from the start is the index.
    // After the erase it is only compared with null.
    if (attribute)
        m_node->attributes.erase(m_node->attributes.begin() + (attribute - m_node->attributes.data()));
    return attribute != nullptr;
}

VXXMLAttributePtr XMLElement::findAttribute(const char* name) const
{
    return copyOf(lookUpAttribute(name));
}

const char* XMLElement::getAttributeValue(const char* name) const
{
    // Null means either no such attribute or one without a value; findAttribute tells the two
    // apart.
    const XMLNode::Attribute* attribute = lookUpAttribute(name);
    return attribute && attribute->value ? attribute->value->c_str() : nullptr;
}

VXUINT32 XMLElement::getAttributeUINT32(const char* name, VXUINT32 defaultValue) const
{
    VXUINT32 value = 0;
    return vxReadUINT32(getAttributeValue(name), value) ? value : defaultValue;
}

VXUINT32 XMLElement::getAttributeCount() const
{
    return m_node ? static_cast<VXUINT32>(m_node->attributes.size()) : 0;
}

VXXMLAttributePtr XMLElement::getAttribute(VXUINT32 index) const
{
    return copyOf(index < getAttributeCount() ? &m_node->attributes[index] : nullptr);
}

VXXMLElementPtr XMLElement::addElement(const char* name, VXBOOL findExisting)
{
    if (!m_node || !name)
        return {};
    XMLNode* existing = findExisting ? m_node->findElement(name) : nullptr;
    return viewOf(existing ? existing : &m_node->addElement(name));
}

VXBOOL XMLElement::removeElement(const char* name)
{
    return m_node && name &&
           m_node->removeChildren([&](const XMLNode& child) { return child.isNamedElement() && child.name == name; });
}

VXXMLElementPtr XMLElement::findElement(const char* path) const
{
    return viewOf(m_node && path ? m_node->findElement(path) : nullptr);
}

VXUINT32 XMLElement::getElementCount() const
{
    return m_node ? static_cast<VXUINT32>(std::ranges::count_if(m_node->children, &XMLNode::isNamedElement)) : 0;
}

VXXMLElementPtr XMLElement::getElement(VXUINT32 index) const
{
    if (!m_node)
        return {};
    for (const XMLNode::Ptr& child : m_node->children) {
        // Text nodes do not use up the index: among text, a, text, b, index 1 drops to 0 at a and
        // stops at b.
        if (child->isNamedElement() && index-- == 0)
            return viewOf(child.get());
    }
    return {};
}

std::vector<VXXMLElementPtr> XMLElement::getElements(const char* name) const
{
    std::vector<VXXMLElementPtr> elements;
    if (!m_node)
        return elements;
    for (const XMLNode::Ptr& child : m_node->children) {
        if (child->isNamedElement() && (!name || child->name == name))
            elements.push_back(viewOf(child.get()));
    }
    return elements;
}

std::string XMLElement::toString(VXBOOL formatted) const
{
    return m_node ? writeXML(*m_node, formatted) : std::string();
}

VXUINT32 XMLElement::save(void* buffer, VXUINT32 size, VXUINT32 formatted) const
{
    const std::string text = toString(formatted != 0);
    // Keeps the size with its terminator within 32 bits.
    VX_RAISE_IF(text.size() >= VXUINT32_MAX, VX_E_OUT_OF_MEMORY);
    if (buffer && size > 0) {
        char* const out = static_cast<char*>(buffer);
        // The text is cut to fit, but the full size is returned: "abc" needs 4, so a buffer of 3
        // receives "ab" and the result is still 4. A null buffer merely asks for the size.
        out[text.copy(out, size - 1)] = '\0';
    }
    return text.empty() ? 0 : static_cast<VXUINT32>(text.size() + 1);
}

void XMLElement::append(VXXMLElement* source)
{
    VX_RAISE_IF(!source, VX_E_INVALID_PARAMETER);
    // Without a name on the source, addElement gives no element and nothing is appended.
    if (const VXXMLElementPtr copy = addElement(source->getName(), false))
        copy->appendChildren(source);
}

void XMLElement::appendChildren(VXXMLElement* source)
{
    VX_RAISE_IF(!source, VX_E_INVALID_PARAMETER);
    // A source without text empties the text found here, and attributes of the same name are
    // overwritten.
    setText(source->getText());
    for (VXUINT32 index = 0; const VXXMLAttributePtr attribute = source->getAttribute(index); ++index)
        addAttribute(attribute->getName(), attribute->getValue());
    for (const VXXMLElementPtr& child : source->getElements())
        append(child);
}

void XMLElement::remove()
{
    const XMLNode::Ptr parent = m_node ? m_node->parent.lock() : nullptr;
    if (!parent)
        return;
    // Matches by address, so siblings of the same name stay. The reset must come afterwards,
    // because the test reads m_node.
    parent->removeChildren([this](const XMLNode& child) { return &child == m_node.get(); });
    m_node.reset();
}
