#pragma once

#include <Arcavel/VXCertificate.h>
#include <Arcavel/VXString.h>

#include <map>
#include <optional>

class CertStoreMgr;
class VXXMLElement;

struct LessIgnoringCase {
    bool operator()(const VXString& a, const VXString& b) const
    {
        return VXString::compareIgnoreCase(a.c_str(), b.c_str()) < 0;
    }
};

/// A named set of encryption recipients. It names their keys, and holds no certificates.
class RecipientGroup {
public:
    struct Item {
        VXString id;   ///< In hexadecimal: the hash of an X.509 certificate's public key, or an OpenPGP key id.
        VXString text; ///< What is shown. An X.509 certificate is also searched by it.
        bool openPGP = false;
        bool resolved = false; ///< The last `resolve` has found its certificate.

        /// The item for a certificate that a search for `search` has found; nothing when it has no id.
        static std::optional<Item> of(const VXCertificate& certificate, const VXString& search);
    };
    using Items = std::map<VXString, Item, LessIgnoringCase>;

    explicit RecipientGroup(VXString name) : m_name(std::move(name)) {}

    const VXString& getName() const { return m_name; }
    const VXString& getDescription() const { return m_description; }
    void setDescription(VXString description) { m_description = std::move(description); }

    /// By id.
    const Items& getItems() const { return m_items; }
    bool isEmpty() const { return m_items.empty(); }
    /// False, and nothing changed, when the group has an item of that id.
    bool add(const Item& item) { return m_items.try_emplace(item.id, item).second; }
    bool remove(const VXString& id) { return m_items.erase(id) != 0; }

    /// Searches the certificate of every item, and marks the items whose key was found. `strict` holds VX_STRICT bits.
    VXCertificateList resolve(CertStoreMgr& manager, VXUINT32 strict);

    /// Nothing unless the element is a group with a name and at least one valid item.
    static std::optional<RecipientGroup> loadXML(const VXXMLElement& element);
    /// Adds the group's element to `parent`, unless the group is empty.
    void saveXML(VXXMLElement& parent) const;

private:
    VXString m_name;
    VXString m_description;
    Items m_items;
};
