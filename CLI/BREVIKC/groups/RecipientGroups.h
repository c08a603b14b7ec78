#pragma once

#include "BREVIKC/groups/RecipientGroup.h"

#include <functional>
#include <vector>

/// The recipient groups of a group file. Names are unique without regard to case, and no group is left empty.
class RecipientGroups {
public:
    enum RESULT {
        DONE,
        GROUP_CREATED,
        DESCRIPTION_SET,
        GROUP_REMOVED,
        EMPTY_GROUP_REMOVED,
        ITEM_ADDED,
        ITEM_REMOVED,
        ITEM_EXISTS,
        GROUP_NOT_FOUND,
        ITEM_NOT_FOUND,
        CERTIFICATE_NOT_FOUND,
        BAD_REQUEST, ///< Only returned, never reported.
    };

    /// Hears of each step, with the name of the group or item, or the description, that it concerns.
    using Report = std::function<void(RESULT result, const VXString& subject)>;

    /// The items that a user has named: the certificates that a search finds, or else those of the group of that name.
    struct Search {
        VXString text;          ///< Empty when no item is named.
        bool groupOnly = false; ///< No certificate is searched.
        VXUINT32 strict = 0;    ///< VX_STRICT bits.
    };

    using Groups = std::map<VXString, RecipientGroup, LessIgnoringCase>;

    Groups& getGroups() { return m_groups; }
    bool isEmpty() const { return m_groups.empty(); }
    /// Null when there is no such group.
    RecipientGroup* getGroup(const VXString& name);

    /// Adds items to a group, which is made if need be. A null `description` leaves the group's as it is.
    /// Returns DONE, CERTIFICATE_NOT_FOUND, EMPTY_GROUP_REMOVED or, without a group name, BAD_REQUEST.
    RESULT add(CertStoreMgr& manager, const VXString& groupName, const Search& search, VXCSTR description,
               const Report& report);
    /// Removes items or, when none is named, the group. Returns the outcome; BAD_REQUEST without a group name, and for
    /// a group that is to be removed from itself.
    RESULT remove(CertStoreMgr& manager, const VXString& groupName, const Search& search, const Report& report);

    /// Replaces the groups by those of a file, which may be none. False, and nothing changed, when the file cannot be
    /// read or is no group file of a known version.
    bool loadFile(VXCSTR path);
    /// Writes a file that only its owner can read. A failure gives false and leaves the old file as it was.
    bool saveFile(VXCSTR path) const;

private:
    struct Match {
        RecipientGroup::Item item;
        VXString shownAs;
    };

    static std::vector<Match> findCertificates(CertStoreMgr& manager, const Search& search);
    std::vector<Match> getMembers(const VXString& groupName);
    bool removeIfEmpty(const VXString& groupName, const Report& report);

    Groups m_groups;
};
