/*
 * Builds and searches the node tree. The public add methods go through one private step that links
 * parent and child, then fill in what the kind needs; the searches return plain pointers into the
 * tree, or null.
 */
#include "XMLNode.h"

#include <algorithm>

XMLNode& XMLNode::addChild(Kind childKind)
{
    XMLNode& child = *children.emplace_back(std::make_shared<XMLNode>());
    child.kind = childKind;
    // Empty unless a shared_ptr already owns this node, so even a root must come from make_shared.
    // A strong pointer would form a cycle and leak the tree.
    child.parent = weak_from_this();
    return child;
}

XMLNode& XMLNode::addElement(std::string_view elementName)
{
    XMLNode& child = addChild(Kind::Element);
    child.name = elementName;
    return child;
}

XMLNode& XMLNode::addText(std::string value)
{
    XMLNode& child = addChild(Kind::Text);
    child.text = std::move(value);
    return child;
}

XMLNode& XMLNode::addClear(const XMLClearTag& tag, std::string_view value)
{
    XMLNode& child = addChild(Kind::Clear);
    child.clearTag = &tag;
    child.text = value;
    return child;
}

XMLNode* XMLNode::findElement(std::string_view path)
{
    const std::string_view step = path.substr(0, path.find('/'));
    const auto match = std::ranges::find_if(
        children, [&](const Ptr& child) { return child->isNamedElement() && child->name == step; });
    if (match == children.end())
        return nullptr;

    // For "a/b" this cuts "a/" and searches "b" in the first "a" only; later siblings named "a"
    // are not tried.
    path.remove_prefix(std::min(step.size() + 1, path.size()));
    return path.empty() ? match->get() : (*match)->findElement(path);
}

XMLNode* XMLNode::findText() const
{
    const auto match = std::ranges::find(children, Kind::Text, &XMLNode::kind);
    return match == children.end() ? nullptr : match->get();
}

XMLNode::Attribute* XMLNode::findAttribute(std::string_view attributeName)
{
    const auto match = std::ranges::find(attributes, attributeName, &Attribute::name);
    return match == attributes.end() ? nullptr : &*match;
}
