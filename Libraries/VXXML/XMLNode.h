#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

/// The delimiters of a construct whose content is kept byte for byte, such as a comment.
struct XMLClearTag {
    std::string_view open;
    std::string_view close;
};

/// One node of a document tree. Names and values are decoded 8-bit text, normally UTF-8.
/// A node owns its children; one that is taken out of the tree lives on for whoever still holds it.
struct XMLNode : std::enable_shared_from_this<XMLNode> {
    using Ptr = std::shared_ptr<XMLNode>;

    enum class Kind {
        Element,
        Text,
        Clear,
    };

    struct Attribute {
        std::string name;
        std::optional<std::string> value;
    };

    /// Appends a child of the given kind and returns it.
    XMLNode& addElement(std::string_view elementName);
    XMLNode& addText(std::string value);
    XMLNode& addClear(const XMLClearTag& tag, std::string_view value);

    /// The document root and a cleared element have no name: they write no tags and no search finds them.
    bool isNamedElement() const { return kind == Kind::Element && !name.empty(); }

    /// Follows element names separated by "/", taking the first match at each step. Null when there is none.
    XMLNode* findElement(std::string_view path);
    XMLNode* findText() const;
    Attribute* findAttribute(std::string_view attributeName);

    /// Takes the children that `matches` accepts out of the tree. True when there was one.
    template <class Predicate>
    bool removeChildren(Predicate matches)
    {
        return std::erase_if(children, [&](const Ptr& child) {
                   if (!matches(*child))
                       return false;
                   child->parent.reset();
                   return true;
               }) > 0;
    }

    Kind kind = Kind::Element;
    std::string name;                      ///< Of an element.
    std::string text;                      ///< Of a text or a clear section.
    const XMLClearTag* clearTag = nullptr; ///< Of a clear section.
    std::vector<Attribute> attributes;
    std::vector<Ptr> children;
    std::weak_ptr<XMLNode> parent;

private:
    XMLNode& addChild(Kind childKind);
};
