#include "options/FieldPlace.h"

#include <Arcavel/VXXML.h>

const char* FieldPlace::read(const VXXMLElement& element) const
{
    if (kind == Kind::Attribute) {
        if (const char* value = element.getAttributeValue(name))
            return value;
        return element.findAttribute(name) ? "" : nullptr;
    }

    const char* text = nullptr;
    for (const VXXMLElementPtr& child : element.getElements(name)) {
        if (child->getText())
            text = child->getText();
        if (kind == Kind::FirstChild)
            break;
    }
    return text;
}

void FieldPlace::write(VXXMLElement& element, const std::optional<std::string>& text) const
{
    if (!text)
        return;
    if (kind != Kind::Attribute) {
        // Otherwise a later twin would hide the text at the next load.
        if (kind == Kind::LastChild && element.getElements(name).size() > 1)
            element.removeElement(name);
        element.addElement(name, true)->setText(text->c_str());
    } else if (!text->empty()) {
        element.addAttribute(name, text->c_str());
    } else if (whenEmpty == WhenEmpty::Blank) {
        element.addAttribute(name, nullptr);
    } else if (whenEmpty == WhenEmpty::Remove) {
        element.removeAttribute(name);
    }
}
