#include "BREVIKC/groups/RecipientGroups.h"

#include "BREVIKC/certs/CertStoreMgr.h"
#include "BREVIKC/options/KeywordSearch.h"

#include <Arcavel/VXXML.h>

namespace {

constexpr char kListElement[] = "groups";
constexpr char kVersionAttribute[] = "version";
constexpr VXUINT32 kFileVersion = 1430;
constexpr int kDecimal = 10;

/// The list is the document's root, or a child of that.
VXXMLElementPtr findList(const VXXMLElement& document)
{
    const VXXMLElementPtr root = document.getElement(0);
    if (!root || equalsIgnoreCase(root->getName(), kListElement))
        return root;
    return root->findElement(kListElement);
}

} // namespace

RecipientGroup* RecipientGroups::getGroup(const VXString& name)
{
    const auto found = m_groups.find(name);
    return found == m_groups.end() ? nullptr : &found->second;
}

RecipientGroups::RESULT RecipientGroups::add(CertStoreMgr& manager, const VXString& groupName, const Search& search,
                                             VXCSTR description, const Report& report)
{
    if (groupName.isEmpty())
        return BAD_REQUEST;
    const auto [position, created] = m_groups.try_emplace(groupName, groupName);
    RecipientGroup& group = position->second;
    if (created)
        report(GROUP_CREATED, groupName);
    if (description && group.getDescription().view() != description) {
        group.setDescription(description);
        report(DESCRIPTION_SET, description);
    }

    std::vector<Match> matches = findCertificates(manager, search);
    if (matches.empty())
        matches = getMembers(search.text);
    for (const Match& match : matches)
        report(group.add(match.item) ? ITEM_ADDED : ITEM_EXISTS, match.shownAs);
    if (matches.empty() && !search.text.isEmpty())
        report(CERTIFICATE_NOT_FOUND, search.text);

    if (removeIfEmpty(groupName, report))
        return EMPTY_GROUP_REMOVED;
    return matches.empty() ? CERTIFICATE_NOT_FOUND : DONE;
}

RecipientGroups::RESULT RecipientGroups::remove(CertStoreMgr& manager, const VXString& groupName, const Search& search,
                                                const Report& report)
{
    const auto outcome = [&](RESULT result, const VXString& subject) {
        report(result, subject);
        return result;
    };
    if (groupName.isEmpty())
        return BAD_REQUEST;
    RecipientGroup* group = getGroup(groupName);
    if (!group)
        return outcome(GROUP_NOT_FOUND, groupName);
    if (search.text.isEmpty()) {
        m_groups.erase(groupName);
        return outcome(GROUP_REMOVED, groupName);
    }

    std::vector<Match> matches = findCertificates(manager, search);
    if (matches.empty() && getGroup(search.text) == group)
        return BAD_REQUEST;
    if (matches.empty())
        matches = getMembers(search.text);
    if (matches.empty())
        return outcome(CERTIFICATE_NOT_FOUND, search.text);

    const std::size_t before = group->getItems().size();
    for (const Match& match : matches)
        report(group->remove(match.item.id) ? ITEM_REMOVED : ITEM_NOT_FOUND, match.shownAs);
    if (group->getItems().size() == before)
        return ITEM_NOT_FOUND;
    return removeIfEmpty(groupName, report) ? EMPTY_GROUP_REMOVED : ITEM_REMOVED;
}

bool RecipientGroups::loadFile(VXCSTR path)
{
    VXXMLElementPtr document;
    const VXXMLElementPtr list = vxLoadWholeXMLFile(path, document) ? findList(*document) : nullptr;
    const VXUINT32 version = list ? list->getAttributeUINT32(kVersionAttribute, 0) : 0;
    if (version == 0 || version > kFileVersion)
        return false;

    m_groups.clear();
    for (const VXXMLElementPtr& element : list->getElements()) {
        if (const std::optional<RecipientGroup> group = RecipientGroup::loadXML(*element))
            m_groups.insert_or_assign(group->getName(), *group);
    }
    return true;
}

bool RecipientGroups::saveFile(VXCSTR path) const
{
    const VXXMLElementPtr document = vxCreateXMLDocument(nullptr);
    const VXXMLElementPtr list = document->addElement(kListElement, false);
    list->addAttributeUINT32(kVersionAttribute, kFileVersion, kDecimal);
    for (const auto& [name, group] : m_groups)
        group.saveXML(*list);
    return vxSaveXMLFile(path, *document);
}

std::vector<RecipientGroups::Match> RecipientGroups::findCertificates(CertStoreMgr& manager, const Search& search)
{
    std::vector<Match> matches;
    if (search.text.isEmpty() || search.groupOnly)
        return matches;
    const VXUINT32 flags = CertStoreMgr::FIND_ENCRYPTION | (search.strict ? CertStoreMgr::FIND_STRICT : 0);
    for (const VXUINT32 type : {CertStoreMgr::FIND_X509, CertStoreMgr::FIND_OPENPGP}) {
        VXCertificateList found;
        manager.findPublicCert(search.text, found, flags | type, search.strict);
        for (const VXCertificatePtr& certificate : found) {
            if (const auto item = RecipientGroup::Item::of(*certificate, search.text))
                matches.push_back({*item, certificate->text()});
        }
    }
    return matches;
}

std::vector<RecipientGroups::Match> RecipientGroups::getMembers(const VXString& groupName)
{
    std::vector<Match> members;
    if (const RecipientGroup* group = getGroup(groupName)) {
        for (const auto& [id, item] : group->getItems())
            members.push_back({item, item.text});
    }
    return members;
}

bool RecipientGroups::removeIfEmpty(const VXString& groupName, const Report& report)
{
    if (!getGroup(groupName)->isEmpty())
        return false;
    m_groups.erase(groupName);
    report(EMPTY_GROUP_REMOVED, groupName);
    return true;
}
