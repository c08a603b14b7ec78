/*
 * Declares the view through which callers read and change one element of an XMLNode tree. Several
 * views may share a node, and a change made through one shows in the others. Once a view has let
 * go of its node, its lookups find nothing.
 */
#pragma once

#include "XMLNode.h"

#include <Arcavel/VXXML.h>

/// A view that shares the ownership of one element of a tree.
class XMLElement final : public VXXMLElement {
public:
    explicit XMLElement(XMLNode::Ptr node) : m_node(std::move(node)) {}

    const char* getName() const override;
    const char* getText() const override;
    void setText(const char* text) override;
    VXXMLElementPtr getParent() const override;
    VXBOOL isSameElement(const VXXMLElement* other) const override;
    void clear() override;

    void addAttribute(const char* name, const char* value) override;
    void addAttributeUINT32(const char* name, VXUINT32 value, int base) override;
    VXBOOL removeAttribute(const char* name) override;
    VXXMLAttributePtr findAttribute(const char* name) const override;
    const char* getAttributeValue(const char* name) const override;
    VXUINT32 getAttributeUINT32(const char* name, VXUINT32 defaultValue) const override;
    VXUINT32 getAttributeCount() const override;
    // Null past the last attribute, which is what ends the loop in appendChildren.
    VXXMLAttributePtr getAttribute(VXUINT32 index) const override;

    // Without `findExisting`, a further element is added even if the name is taken.
    VXXMLElementPtr addElement(const char* name, VXBOOL findExisting) override;
    VXBOOL removeElement(const char* name) override;
    VXXMLElementPtr findElement(const char* path) const override;
    VXUINT32 getElementCount() const override;
    VXXMLElementPtr getElement(VXUINT32 index) const override;
    std::vector<VXXMLElementPtr> getElements(const char* name) const override;

    std::string toString(VXBOOL formatted) const override;
    VXUINT32 save(void* buffer, VXUINT32 size, VXUINT32 formatted) const override;

    void append(VXXMLElement* source) override;
    void appendChildren(VXXMLElement* source) override;
    // A root has no parent and is left as it is.
    void remove() override;

private:
    // Points into the node's attribute list, so adding or removing an attribute may invalidate it.
    XMLNode::Attribute* lookUpAttribute(const char* name) const;

    XMLNode::Ptr m_node; ///< Null after `remove`.
};
