// Adding to the editable archive. Nothing is read from the files until it is saved.

#include "engine/ArchiveProgress.h"
#include "engine/add/DiskFiles.h"
#include "engine/edit/DelayArchive.h"
#include "engine/edit/DelayArchiveItem.h"
#include "engine/link/DataLinkFile.h"
#include "engine/link/DataLinkMoniker.h"
#include "fs/FileSearch.h"
#include "fs/FileStatus.h"
#include "model/ArchiveFolderItem.h"

#include <Arcavel/VXItemFilter.h>

#include <map>
#include <optional>

#include <sys/stat.h>

namespace {

/// A folder of which no more is known gets no entry of its own.
constexpr VXUINT16 kVirtualFolderFields = VX_STAT_NAME | VX_STAT_ATTRIBUTES;

VXArchiveItem* findNamesake(ArchiveFolder& level, VXCSTR path)
{
    return level.findItem(path, VX_ITEM_FILES_AND_FOLDERS | VX_FIND_NO_LINKS);
}

VXString withoutTrailingSlashes(std::wstring_view path)
{
    // A path of nothing but slashes comes out empty: find_last_not_of then gives npos, and npos +
    // 1 wraps round to 0. "a/b//" comes out as "a/b".
    return VXString(path.substr(0, path.find_last_not_of(L'/') + 1));
}

/// The file that a pending item of this run is to be read from, if it is one.
const DataLinkFile* sourceFileOf(VXArchiveItem& item)
{
    const auto* pending = vx_qi<DelayArchiveItem>(&item);
    return pending ? vx_qi<DataLinkFile>(pending->getDataLink()) : nullptr;
}

std::optional<VXFileIdentity> identityOfFile(const VXString& path)
{
    // stat follows symbolic links, so a link and the file it points to have the same identity.
    struct stat status {};
    if (stat(vxNarrow(path).c_str(), &status) != 0)
        return std::nullopt;
    return identityOf(status);
}

/// Whether the two names, each of which may be a path relative to the current folder, lead to the same file.
bool isSameFile(const VXString& one, const VXString& other)
{
    if (one == other)
        return true;
    // A file that cannot be examined counts as the same only under an equal name. An empty second
    // identity never equals a first one that holds a value.
    const std::optional<VXFileIdentity> first = identityOfFile(one);
    return first && first == identityOfFile(other);
}

} // namespace

/// One call that adds items. It decides what happens when a new item meets one of the same name.
class DelayArchive::Adder {
public:
    Adder(DelayArchive& archive, VXArchiveContext* context, VXItemOptions* options, VXItemFilter* filter,
          VXUINT32 flags)
        : m_archive(archive), m_context(context), m_options(*archive.optionsOrDefault(options)), m_filter(filter),
          m_flags(flags), m_disk(context, &archive, m_options, flags)
    {
        // The public methods that add items each build an Adder, so this one check covers them
        // all, and it comes before anything is looked up or changed.
        archive.requireDelayFlag(ALLOW_EDIT);
    }

    VXArchiveItem* addFile(VXCSTR fileName, VXArchiveFolder* folder, VXCSTR itemName);
    VXUINT32 addFilePattern(VXCSTR pattern, VXArchiveFolder* folder);
    /// Returns the new, replaced or reused item; null when nothing was added.
    VXArchiveItem* newItem(VXStat& stat, VXDataLink* link, VXArchiveFolder* folder);

private:
    // With none the new item is inserted under the name that its stat then has, with keep it is
    // dropped and newItem returns null, with replace the existing item takes over its data.
    enum class Clash {
        none,
        keep,
        replace,
    };

    bool passesFilter(VXStat& stat) const;
    bool isArchiveItself(const DiskFile& file) const;
    // Adds the entry and, when recursing, what lies below it. The result stands for the top entry
    // alone; what became of the entries below is not passed on.
    VXArchiveItem* newTree(DiskFile& file, VXArchiveFolder* folder);
    VXArchiveItem* newFile(DiskFile& file, VXUINT32 diskAttributes, VXArchiveFolder* folder);

    // Both level and existing are in and out: after a renaming by the listener they describe the
    // new place, and the caller has to go on with them and not with the folder it was given.
    Clash resolveClash(VXStat& stat, VXDataLink* link, ArchiveFolder*& level, VXArchiveItem*& existing);
    /// Whether the file of `link` is another than the one that `existing` is already to be read from in this run:
    /// two sources that would be stored under one name. The one that comes later is reported and left out.
    bool leavesOut(VXDataLink* link, VXArchiveItem& existing) const;
    Clash askListener(VXStat& stat, ArchiveFolder*& level, VXArchiveItem*& existing);
    void giveNumberedName(VXStat& stat, ArchiveFolder& level);
    VXArchiveItem* insert(const VXStat& stat, VXDataLink* link, ArchiveFolder& level);

    DelayArchive& m_archive;
    VXArchiveContext* m_context;
    VXItemOptions& m_options;
    VXItemFilter* m_filter;
    VXUINT32 m_flags;
    // Built from m_options, and members are initialised in the order of their declaration, so this
    // one has to stay below it.
    DiskFiles m_disk;
    /// The last numbered variant of each name, so that many namesakes do not each count from the start.
    std::map<std::pair<const ArchiveFolder*, VXString>, VXString> m_lastNumbered;
    /// The options of the last file added, which the next one takes if its own come out the same.
    VXPtr<DelayItemOptions> m_lastOptions;
    LinkFolders m_folders;
};

VXArchiveItem* DelayArchive::Adder::addFile(VXCSTR fileName, VXArchiveFolder* folder, VXCSTR itemName)
{
    std::optional<DiskFile> file = m_disk.examine(fileName);
    if (!file || !passesFilter(file->stat) || isArchiveItself(*file))
        return nullptr;
    // passesFilter has cut the usage mask down to these fields if the filter turned the folder
    // down. Such a folder is admitted without the filter, as it is only a way to its contents.
    const bool onlyPassedThrough = file->stat.getUsageMask() == kVirtualFolderFields;
    if (!m_disk.admit(*file, itemName, onlyPassedThrough ? nullptr : m_filter))
        return nullptr;

    VXArchiveItem* item = newTree(*file, folder);
    auto* node = vx_qi<ArchiveFolderItem>(item);
    if (!node)
        return item;
    // Recursion also makes virtual folders for rejected ones, and those in which nothing was found
    // are of no use afterwards.
    if (m_flags & VX_ADD_RECURSE)
        node->removeEmptyFolders();
    // A real folder is returned even if empty. A virtual one has to hold at least one item that is
    // not deleted or hidden from this count; otherwise it is taken out again and the caller gets
    // null, as for a file that was not added.
    if (!node->hasFlag(VX_ITEM_FLAG_VIRTUAL) || node->itemCount(VX_ITEM_FILES_AND_FOLDERS, false) > 0)
        return item;
    m_archive.levelOf(node->getParentFolder())->removeFolder(node);
    return nullptr;
}

VXUINT32 DelayArchive::Adder::addFilePattern(VXCSTR pattern, VXArchiveFolder* folder)
{
    const VXFileSearchPtr search = m_disk.search(pattern, m_filter);
    // The files' own search, which is read once.
    auto& found = static_cast<FileSearch&>(*search);
    VXUINT32 count = 0;
    for (VXUINT32 index = 0; index < found.getCount(); ++index) {
        DiskFile file;
        found.takeItem(index, file.path, file.stat);
        // newFile and not newTree: a folder that was found is added without walking its contents
        // from here. A folder that is reused counts too, since newFile returns it.
        if (!isArchiveItself(file) && newFile(file, found.getFileAttributes(index), folder))
            ++count;
    }
    return count;
}

/// A folder that the filter rejects is still walked, as a virtual one.
bool DelayArchive::Adder::passesFilter(VXStat& stat) const
{
    if (!m_filter || m_filter->isMatch(stat))
        return true;
    // The reduced mask is what addFile and insert later recognise a rejected folder by. It is set
    // for a rejected file as well, which does no harm because the next line turns that file away.
    stat.setUsageMask(kVirtualFolderFields);
    return stat.isFolder() && (m_flags & VX_ADD_RECURSE);
}

bool DelayArchive::Adder::isArchiveItself(const DiskFile& file) const
{
    // Keeps an archive that lies within the folder being added from taking in its own source
    // files. Only regular files are compared.
    return S_ISREG(file.stat.getMode()) && m_archive.m_sourceFiles.containsTarget(file.path);
}

VXArchiveItem* DelayArchive::Adder::newTree(DiskFile& file, VXArchiveFolder* folder)
{
    // Taken before newFile, which has the attributes in this same stat masked.
    const bool isFolder = file.stat.isFolder();
    VXArchiveItem* item = newFile(file, file.stat.getAttributes(), folder);
    auto* contents = vx_qi<VXArchiveFolder>(item);
    // A folder that is itself kept as it is may still hold files that are not.
    if (isFolder && !item)
        contents = vx_qi<VXArchiveFolder>(findNamesake(*m_archive.levelOf(folder), file.stat.getName()));
    if (!isFolder || !contents || !(m_flags & VX_ADD_RECURSE))
        return item;

    // Without stored paths the contents go beside the folder instead of into it: for "a" with
    // "a/b.txt" in it, b.txt lands in the folder that the call was given, and so do the files of
    // deeper levels.
    VXArchiveFolder* parent = m_options.getPathStorage() != VX_PATH_STORE_NONE ? contents : folder;
    // Each entry goes through the filter and the check for the archive's own files again, since
    // addFile has made them for the top entry only.
    m_disk.forEachEntry(file.path, [&](DiskFile& entry) {
        if (passesFilter(entry.stat) && !isArchiveItself(entry))
            newTree(entry, parent);
    });
    return item;
}

VXArchiveItem* DelayArchive::Adder::newFile(DiskFile& file, VXUINT32 diskAttributes, VXArchiveFolder* folder)
{
    const auto link = vxMake<DataLinkFile>(file.path, m_flags, &m_folders);
    VXArchiveItem* item = newItem(file.stat, link, folder);
    // Comparing the link tells an item that was made or replaced just now from a folder that was
    // already there and is merely reused. The options of a reused folder stay as they are.
    if (auto* pending = vx_qi<DelayArchiveItem>(item); pending && pending->getDataLink() == link) {
        // newItem has masked the attributes for storing, but a compression profile is to judge the
        // file as it is on disk, so the unmasked ones are put back first.
        file.stat.setAttributes(diskAttributes);
        pending->setFileOptions(m_options, file.stat);
        // Has to come last: the options can be compared with those of the previous file only once
        // the choices for this file are in them.
        pending->shareOptions(m_lastOptions);
    }
    return item;
}

VXArchiveItem* DelayArchive::Adder::newItem(VXStat& stat, VXDataLink* link, VXArchiveFolder* folder)
{
    VX_RAISE_IF(!stat.getName(), VX_E_INVALID_PARAMETER);
    // The case is changed before the search for a namesake, so that the search uses the name that
    // will be stored. The change is made in the caller's stat.
    if (m_options.getOptionFlags() & VX_ITEM_OPTION_LOWER_CASE)
        stat.getName().toLower();
    else if (m_options.getOptionFlags() & VX_ITEM_OPTION_UPPER_CASE)
        stat.getName().toUpper();

    ArchiveFolder* level = m_archive.levelOf(folder);
    VXArchiveItem* existing = findNamesake(*level, stat.getName());
    // In every process mode but the one for all items, a folder that exists is reused without the
    // flag, and its date is not looked at.
    const bool reusesFolders = (m_flags & VX_ADD_REUSE_FOLDER) || m_options.getProcessMode() != VX_PROCESS_MODE_ALL;
    if (existing && reusesFolders && existing->hasFlag(VX_ITEM_FLAG_FOLDER) && stat.isFolder())
        return existing;

    m_disk.maskAttributes(stat);
    const Clash clash = resolveClash(stat, link, level, existing);
    // Inserts at the level that resolveClash left behind, which is the root folder if the listener
    // gave another name.
    if (clash != Clash::replace)
        return clash == Clash::none ? insert(stat, link, *level) : nullptr;

    // The item keeps its own name and place.
    stat.setUsageMask(0, VX_STAT_NAME);
    // The name bit is off only during this call, so that modifyItem does not rename the item; the
    // line after it turns the bit on again for the caller.
    VXArchiveItem* replaced = m_archive.modifyItem(m_context, existing, &stat, folder, link, &m_options);
    stat.setUsageMask(VX_STAT_NAME, 0);
    return replaced;
}

/// May give the new item another name and folder, and so another item to replace.
DelayArchive::Adder::Clash DelayArchive::Adder::resolveClash(VXStat& stat, VXDataLink* link, ArchiveFolder*& level,
                                                             VXArchiveItem*& existing)
{
    const VX_PROCESS_MODE mode = m_options.getProcessMode();
    // Freshening only renews what is already there, so an item without a namesake is not added.
    if (!existing)
        return mode == VX_PROCESS_MODE_FRESHEN ? Clash::keep : Clash::none;
    // With numbered names both files can be stored, so there is nothing to leave out. The check
    // precedes the others because two files of one run must not replace each other by date or
    // setting.
    if (!stat.isFolder() && m_options.getOverwrite() != VX_OVERWRITE_INCREMENT && leavesOut(link, *existing))
        return Clash::keep;
    // The dates alone decide here, and the overwrite setting is not asked. With equal dates the
    // existing item stays; it is replaced only if its date is strictly the earlier one.
    if (mode != VX_PROCESS_MODE_ALL)
        return existing->getDate(VX_DATE_MODIFY) < stat.getModifyDate() ? Clash::replace : Clash::keep;
    // Comes before the overwrite setting, so a name whose item was deleted is free again even
    // under VX_OVERWRITE_NEVER, and nobody is asked.
    if (existing->hasFlag(VX_ITEM_FLAG_DELETED))
        return Clash::replace;

    switch (m_options.getOverwrite()) {
    case VX_OVERWRITE_NEVER:
    case VX_OVERWRITE_NO:
        return Clash::keep;
    case VX_OVERWRITE_YES:
    case VX_OVERWRITE_ALWAYS:
        return Clash::replace;
    case VX_OVERWRITE_INCREMENT:
        giveNumberedName(stat, *level);
        return Clash::none;
    default:
        return askListener(stat, level, existing);
    }
}

DelayArchive::Adder::Clash DelayArchive::Adder::askListener(VXStat& stat, ArchiveFolder*& level,
                                                            VXArchiveItem*& existing)
{
    // With nobody to ask, the existing item is kept.
    const auto listener = m_context ? m_context->getFilterListener() : VXPtr<VXItemFilterListener>();
    if (!listener)
        return Clash::keep;

    // A new name may meet yet another item, in which case the listener is asked again about that
    // one. The loop ends by itself once the name is free.
    while (existing) {
        VXStat existingStat;
        existing->getStat(existingStat, 0, nullptr);
        VXString newName;
        const VXUINT32 answer = vxCheckAbort(listener->onReplaceItem(&m_archive, existing->getPath(), existingStat,
                                                                     stat, VXItemFilterListener::FILTER_ADD, newName));
        if (answer == VX_S_INCREMENT_NAME) {
            giveNumberedName(stat, *level);
            break;
        }
        // VX_S_OK without a new name means replace, and any other answer keeps the existing item.
        // Only VX_S_OK with a name goes on below.
        if (answer != VX_S_OK || newName.isEmpty())
            return answer == VX_S_OK ? Clash::replace : Clash::keep;

        // Slashes are cut before the test for an empty name, so an answer of "/" is refused as
        // well.
        stat.setName(withoutTrailingSlashes(newName.view()));
        VX_RAISE_IF(stat.getName().isEmpty(), VX_E_ARCHIVE_INVALID_NAME);
        // The listener's name counts from the root of the archive, not from the folder the item
        // was meant for.
        level = m_archive.m_pRootFolder;
        existing = findNamesake(*level, stat.getName());
    }
    return Clash::none;
}

bool DelayArchive::Adder::leavesOut(VXDataLink* link, VXArchiveItem& existing) const
{
    // Both sides have to be files on disk. An item from the source archive or one with another
    // kind of link is no rival, and the usual overwrite rules apply to it. The same goes for one
    // file that is added twice.
    const auto* added = vx_qi<DataLinkFile>(link);
    const DataLinkFile* first = sourceFileOf(existing);
    if (!added || !first || existing.hasFlag(VX_ITEM_FLAG_FOLDER | VX_ITEM_FLAG_DELETED) ||
        isSameFile(first->getFileName(), added->getFileName()))
        return false;
    vxCheckAbort(ArchiveProgress(m_context, &m_archive)
                     .end(&existing, VX_PROGRESS_ADD_FILE, added->getFileName(), VX_E_ARCHIVE_DUPLICATE_ITEM));
    return true;
}

void DelayArchive::Adder::giveNumberedName(VXStat& stat, ArchiveFolder& level)
{
    const VXString name = withoutTrailingSlashes(stat.getName().view());
    // The entry starts as the plain name and afterwards holds the last variant given out. If ten
    // variants of a name are taken in this level, the next namesake starts from the tenth and not
    // from the first. The reference stays valid, as nothing is erased from the map.
    VXString& numbered = m_lastNumbered.try_emplace({&level, name}, name).first->second;
    // The name is raised before the first search, so the plain name itself is never given out.
    do
        vxFileNameIncrementName(numbered, m_options.getNameConvert());
    while (findNamesake(level, numbered));
    stat.setName(numbered);
}

VXArchiveItem* DelayArchive::Adder::insert(const VXStat& stat, VXDataLink* link, ArchiveFolder& level)
{
    const auto item = vxMake<DelayArchiveItem>(stat);
    item->setDataLink(link);
    // Needs the data link in place: setOptions looks through it for a source item whose
    // compression and encryption are to be kept. inheritEncryption follows because setOptions sets
    // the encryption method anew.
    item->setOptions(&m_options);
    m_archive.inheritEncryption(*item);

    item->setFlags(stat.isFolder() ? VX_ITEM_FLAG_FOLDER : VX_ITEM_FLAG_NON_FOLDER, 0);
    const bool storesFolders = (m_options.getOptionFlags() & VX_ITEM_OPTION_STORE_FOLDERS) != 0;
    // Such a folder exists in the tree only to hold its contents, so it is marked unchanged and
    // loses the mark of a new item.
    if (stat.isFolder() && (!storesFolders || stat.getUsageMask() == kVirtualFolderFields))
        item->setFlags(VX_ITEM_FLAG_VIRTUAL | VX_ITEM_FLAG_UNCHANGED, VX_ITEM_FLAG_NEW);
    return level.addItem(item, VX_INSERT_RAW_NAME);
}

VXArchiveItem* DelayArchive::addFile(VXArchiveContext* context, VXCSTR fileName, VXArchiveFolder* folder,
                                     VXCSTR itemName, VXItemOptions* options, VXItemFilter* filter, VXUINT32 flags)
{
    VX_RAISE_IF(!fileName, VX_E_ARCHIVE_INVALID_NAME);
    // The Adder lives for this one call, and with it the numbered names and the options shared
    // between files.
    return Adder(*this, context, options, filter, flags).addFile(fileName, folder, itemName);
}

VXUINT32 DelayArchive::addFilePattern(VXArchiveContext* context, VXCSTR pattern, VXArchiveFolder* folder,
                                      VXItemOptions* options, VXItemFilter* filter, VXUINT32 flags)
{
    return Adder(*this, context, options, filter, flags).addFilePattern(pattern, folder);
}

VXArchiveFolderItem* DelayArchive::addFolder(VXArchiveContext* context, VXStat& stat, VXArchiveFolder* folder,
                                             VXItemOptions* options)
{
    VX_RAISE_IF(stat.getName().isEmpty(), VX_E_ARCHIVE_INVALID_NAME);
    // Made before the test for a flat archive, so that the demand for editing applies there too.
    // Its flag makes newItem return a folder that already exists instead of treating it as a
    // clash.
    Adder adder(*this, context, options, nullptr, VX_ADD_REUSE_FOLDER);
    if (hasFlag(VX_ARCHIVE_FLAG_FLAT))
        return nullptr;
    if (!stat.isFolder())
        stat.setFolder(true);
    return vx_qi<VXArchiveFolderItem>(adder.newItem(stat, nullptr, folder));
}

VXArchiveItem* DelayArchive::addLink(VXArchiveContext* context, VXStat& stat, VXDataLink* link, VXArchiveFolder* folder,
                                     VXItemOptions* options, VXUINT32 flags)
{
    VX_RAISE_IF(stat.getName().isEmpty(), VX_E_ARCHIVE_INVALID_NAME);
    VX_RAISE_IF(!link, VX_E_INVALID_PARAMETER);

    // An item of this very archive is read from the open reader, since the file is about to be replaced.
    VXDataLinkPtr source = link;
    if (const auto* moniker = vx_qi<DataLinkMoniker>(link); moniker && moniker->getArchiveFile() == m_sourceName) {
        const VXString& name = moniker->getItemName();
        // A moniker without an item name stands for the first item that is not a folder. If no
        // item is found, the link is used as it was given.
        if (auto* own =
                name.isEmpty() ? getItem(0, VX_ITEM_FLAG_NON_FOLDER) : findItem(name, VX_ITEM_FILES_AND_FOLDERS))
            source = createLocalLink(own);
    }
    return Adder(*this, context, options, nullptr, flags).newItem(stat, source, folder);
}
