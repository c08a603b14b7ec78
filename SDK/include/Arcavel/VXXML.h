#pragma once

#include <Arcavel/VXObject.h>

#include <string>
#include <vector>

class VXXMLAttribute;
class VXXMLElement;
using VXXMLAttributePtr = VXPtr<VXXMLAttribute>;
using VXXMLElementPtr = VXPtr<VXXMLElement>;

/// An attribute as it was when it was asked for.
class VXXMLAttribute : public virtual VXObject {
public:
    virtual const char* getName() const = 0;
    /// Null for an attribute without value.
    virtual const char* getValue() const = 0;
};

/// A view of one element of a document, or of the nameless document itself.
///
/// Texts are UTF-8 and free of entities. Those passed in are copied; those handed out stay valid until the thing they
/// belong to changes. A null name finds nothing and changes nothing. A view keeps its element alive, also when that
/// has been taken out of the document. A document and its views are for one thread at a time.
class VXXMLElement : public virtual VXObject {
public:
    /// Null for the document, and after `clear` or `remove`.
    virtual const char* getName() const = 0;
    /// The first text of the element, or null.
    virtual const char* getText() const = 0;
    /// Replaces the first text; null is the empty text.
    virtual void setText(const char* text) = 0;
    virtual VXXMLElementPtr getParent() const = 0;
    /// Whether `other` is a view of the same element.
    virtual VXBOOL isSameElement(const VXXMLElement* other) const = 0;
    /// Drops the element's name and all that it holds: it is no longer found, counted or written.
    virtual void clear() = 0;

    /// Adds the attribute or replaces its value. A null value is written as "", which loads as no value.
    virtual void addAttribute(const char* name, const char* value) = 0;
    /// `base` is 8, 10 or 16.
    virtual void addAttributeUINT32(const char* name, VXUINT32 value, int base) = 0;
    virtual VXBOOL removeAttribute(const char* name) = 0;
    virtual VXXMLAttributePtr findAttribute(const char* name) const = 0;
    /// Null when the attribute is missing or has no value.
    virtual const char* getAttributeValue(const char* name) const = 0;
    virtual VXUINT32 getAttributeUINT32(const char* name, VXUINT32 defaultValue) const = 0;
    virtual VXUINT32 getAttributeCount() const = 0;
    virtual VXXMLAttributePtr getAttribute(VXUINT32 index) const = 0;

    /// Appends a child, unless `findExisting` is set and `findElement` finds one.
    virtual VXXMLElementPtr addElement(const char* name, VXBOOL findExisting) = 0;
    /// Removes every child of that name. True when there was one.
    virtual VXBOOL removeElement(const char* name) = 0;
    /// Follows names separated by "/", taking the first match at each step.
    virtual VXXMLElementPtr findElement(const char* path) const = 0;
    virtual VXUINT32 getElementCount() const = 0;
    virtual VXXMLElementPtr getElement(VXUINT32 index) const = 0;
    /// The children in document order, in one walk; with a name, only those of that name.
    virtual std::vector<VXXMLElementPtr> getElements(const char* name = nullptr) const = 0;

    /// The element and all that it holds as XML text; formatted text is indented with tabs.
    virtual std::string toString(VXBOOL formatted) const = 0;
    /// Writes that text and a NUL, cut to fit. Returns the size that the whole needs, or 0 when there is no text.
    /// Without a buffer it only measures.
    virtual VXUINT32 save(void* buffer, VXUINT32 size, VXUINT32 formatted) const = 0;

    /// Adds a deep copy of `source` as the last child. Raises VX_E_INVALID_PARAMETER for null.
    virtual void append(VXXMLElement* source) = 0;
    /// Copies the first text, the attributes and the children of `source`, but no comments, into this element.
    virtual void appendChildren(VXXMLElement* source) = 0;
    /// Takes the element out of its parent; this view then reads as empty and ignores changes.
    virtual void remove() = 0;
};

/// Parses a document, or makes an empty one for a null text. Empty when the text is not XML.
VXXMLElementPtr vxCreateXMLDocument(const char* text);

/// As vxCreateXMLDocument, but empty too for a text that ends inside a tag or an element, as one cut short does.
VXXMLElementPtr vxCreateWholeXMLDocument(const char* text);

/// Parses text whose NUL lies within `size` bytes. Empty when there is none, or the text is not XML.
VXXMLElementPtr vxParseXMLBlob(const void* data, VXUINT32 size);

/// Reads a file into `document`. False when the file cannot be read, is empty or is larger than 16 MiB, which leaves
/// `document` as it was, and when it is not XML, which empties it.
VXBOOL vxLoadXMLFile(VXCSTR path, VXXMLElementPtr& document);
/// As vxLoadXMLFile, with vxCreateWholeXMLDocument: for settings, where what is missing would silently be a default.
VXBOOL vxLoadWholeXMLFile(VXCSTR path, VXXMLElementPtr& document);

/// Writes a document, formatted, to a file that only its owner can read. A failure gives false and leaves an existing
/// file as it was, except where it can only be written in place: a device, or a file in a folder that takes no new one.
VXBOOL vxSaveXMLFile(VXCSTR path, const VXXMLElement& document);
