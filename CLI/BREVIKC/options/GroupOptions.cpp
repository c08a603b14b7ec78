#include "BREVIKC/options/GroupOptions.h"

#include "BREVIKC/certs/CertStoreMgr.h"
#include "BREVIKC/certs/CertificateListing.h"
#include "BREVIKC/console/Print.h"
#include "BREVIKC/console/Report.h"
#include "BREVIKC/groups/RecipientGroups.h"
#include "BREVIKC/options/CertificateLookup.h"
#include "BREVIKC/options/Configuration.h"
#include "BREVIKC/options/ListFile.h"
#include "BREVIKC/options/OptionTable.h"
#include "BREVIKC/options/ValueParsers.h"
#include "BREVIKC/options/ZipOptions.h"
#include "fs/FileSystem.h"
#include "text/TextFormat.h"

#include <algorithm>

namespace {

constexpr std::pair<RecipientGroups::RESULT, VXCSTR> kProgressTexts[] = {
    {RecipientGroups::GROUP_CREATED, L"New recipient group '%1!s!' created."},
    {RecipientGroups::DESCRIPTION_SET, L"Recipient group description set to: %1!s!"},
    {RecipientGroups::GROUP_REMOVED, L"Recipient group '%1!s!' removed."},
    {RecipientGroups::EMPTY_GROUP_REMOVED, L"Recipient group '%1!s!' contains no items, removing."},
    {RecipientGroups::ITEM_ADDED, L"Added item to recipient group: %1!s!"},
    {RecipientGroups::ITEM_REMOVED, L"Removed item from recipient group: %1!s!"},
};

constexpr std::pair<RecipientGroups::RESULT, MessageId> kWarnings[] = {
    {RecipientGroups::ITEM_EXISTS, WARN_GROUP_ITEM_EXISTS},
    {RecipientGroups::GROUP_NOT_FOUND, WARN_GROUP_NOT_FOUND},
    {RecipientGroups::ITEM_NOT_FOUND, WARN_GROUP_ITEM_NOT_FOUND},
    {RecipientGroups::CERTIFICATE_NOT_FOUND, WARN_CERTIFICATE_NOT_FOUND},
};

void reportGroupMessage(RecipientGroups::RESULT result, const VXString& subject)
{
    for (const auto& [each, text] : kProgressTexts) {
        if (each == result)
            printLine(vxTextFormatted(nullptr, text, subject));
    }
    for (const auto& [each, warning] : kWarnings) {
        if (each == result)
            reportWarning(warning, subject);
    }
}

VXString groupFile(const ZipOptions& options, OptionFolder folder)
{
    const VXString named = options.getOptString(VX_OPT_GROUP_FILE);
    return named.isEmpty() ? getOptionFile(options, folder, OptionFile::groups) : named;
}

/// Whether saving would destroy groups that could not be read.
bool isUnreadable(const VXString& path)
{
    VXStat stat;
    return g_pFileSystem->getFileStat(stat, path) && stat.getSize() != 0 && !RecipientGroups().loadFile(path);
}

/// A file that is there and cannot be read is named, lest its groups seem to have gone; an empty one too, as what
/// is left of a file whose writing was cut short.
bool loadGroupFile(RecipientGroups& groups, const VXString& path)
{
    if (groups.loadFile(path))
        return true;
    if (VXStat stat; g_pFileSystem->getFileStat(stat, path))
        reportWarning(WARN_SETTINGS_UNREADABLE, path);
    return false;
}

RecipientGroups& loadGroups(ZipOptions& options)
{
    if (!options.groups) {
        options.groups = std::make_shared<RecipientGroups>();
        if (!loadGroupFile(*options.groups, groupFile(options, OptionFolder::home)))
            loadGroupFile(*options.groups, groupFile(options, OptionFolder::program));
    }
    return *options.groups;
}

RecipientGroup* findGroup(ZipOptions& options, const VXString& name)
{
    RecipientGroup* group = loadGroups(options).getGroup(name);
    if (!group)
        reportWarning(WARN_GROUP_NOT_FOUND, name);
    return group;
}

VXCertificateList resolve(ZipOptions& options, RecipientGroup& group)
{
    return group.resolve(getCertStoreMgr(options), options.getOptInt32(VX_OPT_ENCRYPT_STRICT_FLAGS));
}

void printMembers(ZipOptions& options, RecipientGroup& group)
{
    for (VXCertificate* certificate : resolve(options, group))
        printCert(certificate);
    for (const auto& [id, item] : group.getItems()) {
        if (item.resolved)
            continue;
        const VXString name = item.openPGP ? vxTextFormatted(nullptr, L"%1!s! (%2!s!)", item.text, id) : item.text;
        printLine(
            vxTextFormatted(nullptr, L"\t%1!30s!: *** MISSING ***%2!s!", name, item.openPGP ? L" (OpenPGP)" : L""));
    }
    printNewLine();
}

void printGroup(ZipOptions& options, RecipientGroup& group)
{
    printLine(group.getName() + L"\t" + group.getDescription());
    if (options.command == CMD_GROUPDETAIL)
        printMembers(options, group);
}

void listGroups(ZipOptions& options)
{
    printLine(L"Recipient group(s):\n");
    if (!options.groupCommandText.empty()) {
        if (RecipientGroup* group = findGroup(options, VXString(options.groupCommandText)))
            printGroup(options, *group);
        return;
    }
    if (loadGroups(options).isEmpty())
        printLine(L"No recipient groups found\n");
    for (auto& [name, group] : loadGroups(options).getGroups())
        printGroup(options, group);
}

void reportBadRequest(const ZipOptions& options)
{
    VXString text = getOptionName(options.command);
    if (!options.groupCommandText.empty())
        text += L"=" + VXString(options.groupCommandText);
    reportError(ERR_UNKNOWN_SUB_OPTION, text);
}

/// An empty `item` stands for the group as a whole.
void changeGroup(ZipOptions& options, const VXString& group, std::string_view item, bool itemIsGroup)
{
    const RecipientGroups::Search search{VXString(item), itemIsGroup, options.getOptInt32(VX_OPT_ENCRYPT_STRICT_FLAGS)};
    const VXCSTR description = options.isOptionSpecified(OPT_GROUPDESC) ? options.groupDescription.c_str() : nullptr;
    RecipientGroups& groups = loadGroups(options);
    CertStoreMgr& manager = getCertStoreMgr(options);
    const auto result = options.command == CMD_GROUPADD
                            ? groups.add(manager, group, search, description, reportGroupMessage)
                            : groups.remove(manager, group, search, reportGroupMessage);
    if (result == RecipientGroups::BAD_REQUEST)
        reportBadRequest(options);
}

void changeItems(ZipOptions& options, const VXString& group, std::string_view item)
{
    if (item.starts_with(options.listChar)) {
        readListFile(VXString(item.substr(1)), options.command, true,
                     [&](const char* line) { changeGroup(options, group, line, false); });
    } else if (item == kGroupPrefix) {
        reportBadRequest(options);
    } else if (item.starts_with(kGroupPrefix)) {
        changeGroup(options, group, item.substr(kGroupPrefix.size()), true);
    } else {
        changeGroup(options, group, item, false);
    }
}

/// The command's value is the group's name, and then the items.
void changeGroups(ZipOptions& options)
{
    std::vector<std::string_view> words = splitList(options.groupCommandText);
    std::erase(words, "");
    if (words.empty() || std::ranges::any_of(words, [](std::string_view word) { return word.size() == 1; }))
        return reportBadRequest(options);

    const VXString path = groupFile(options, OptionFolder::home);
    if (isUnreadable(path))
        return reportError(ERR_CANNOT_OPEN, path);

    const VXString group(words.front());
    if (words.size() == 1)
        changeGroup(options, group, {}, false);
    for (const std::string_view item : std::span(words).subspan(1))
        changeItems(options, group, item);

    if (!loadGroups(options).saveFile(path))
        reportError(ERR_CANNOT_OPEN_FOR_WRITE, path);
}

} // namespace

void processGroupCommand(ZipOptions& options)
{
    if (options.isCommand({CMD_GROUPADD, CMD_GROUPREMOVE}))
        changeGroups(options);
    else
        listGroups(options);
}

std::optional<VXCertificateList> findGroupRecipients(ZipOptions& options, const VXString& name)
{
    RecipientGroup* group = findGroup(options, name);
    if (!group)
        return std::nullopt;
    VXCertificateList members = resolve(options, *group);
    std::erase_if(members, [kinds = getRecipientKinds(options)](const VXCertificate* member) {
        return !CertStoreMgr::isValidCert(kinds, member);
    });
    return members;
}
