#pragma once

#include "engine/ItemRange.h"
#include "model/ArchiveRootFolder.h"

#include <Arcavel/VXArchiveOptions.h>
#include <Arcavel/VXItemOptions.h>
#include <Arcavel/VXSession.h>

/// What readers, writers and the editable archive have in common: an item tree, a session, options and flags.
/// `Interface` is the `VXArchiveRootFolder` that they implement. It also answers the ids of those four.
template <class Interface>
class TreeArchive : public Interface {
public:
    void* getInterface(VXUINT32 id) override
    {
        switch (id) {
        case VXSession::kInterfaceId:
            return m_pSession.get();
        case VXArchiveOptions::kInterfaceId:
            return m_pOptions.get();
        case VXItemOptions::kInterfaceId:
            return m_pItemOptions.get();
        case ArchiveFolder::kInterfaceId:
        case ArchiveRootFolder::kInterfaceId:
            return m_pRootFolder ? m_pRootFolder->getInterface(id) : nullptr;
        default:
            return Interface::getInterface(id);
        }
    }

    VXPtr<VXIterator> itemIterator(VXUINT32 type, bool recurse, VX_ITEM_SORT sort, VXUINT32 excludeMask) override
    {
        return m_pRootFolder->itemIterator(type, recurse, sort, excludeMask);
    }
    VXUINT32 itemCount(VXUINT32 type, bool recurse) override { return m_pRootFolder->itemCount(type, recurse); }
    VXArchiveItem* getItem(VXUINT32 index, VXUINT32 type) override { return m_pRootFolder->getItem(index, type); }
    VXArchiveItem* findItem(VXCSTR path, VXUINT32 flags) override { return m_pRootFolder->findItem(path, flags); }

    VXUINT32 getArchiveFlags() const override { return m_flags; }
    void setArchiveFlags(VXUINT32 flags) override { m_flags = flags; }
    VXSession* getSession() const override { return m_pSession; }
    VXArchiveOptions* getArchiveOptions() const override { return m_pOptions; }
    VXItemOptions* getItemOptions() const override { return m_pItemOptions; }
    VXCSTR getComment() const override { return m_pRootFolder->getComment(); }
    VXUINT32 getSegmentCount() const override { return m_pRootFolder->getSegmentCount(); }
    VXUINT64 getSize() override { return ItemRange::tree(m_pRootFolder).total(&VXArchiveItem::getSize); }

    VXUINT64 getCompressSize() override
    {
        const VXUINT64 sum = ItemRange::tree(m_pRootFolder).total(&VXArchiveItem::getCompressSize);
        if (sum != 0 || !hasFlag(VX_ARCHIVE_FLAG_SOLID))
            return sum;
        // The items of a solid archive may have no compressed sizes of their own.
        VXStat stat(nullptr, VX_STAT_SIZE);
        this->getStat(&stat);
        return stat.getSize();
    }

protected:
    /// Whether any of these `VX_ARCHIVE_FLAG_*` bits is stored.
    bool hasFlag(VXUINT32 flags) const { return (m_flags & flags) != 0; }

    /// The level of the tree behind `folder`; the root when that is null or no folder of a tree.
    ArchiveFolder* levelOf(VXArchiveFolder* folder) const
    {
        ArchiveFolder* level = vx_qi<ArchiveFolder>(folder);
        return level ? level : m_pRootFolder.get();
    }

    VXItemOptions* optionsOrDefault(VXItemOptions* options) const { return options ? options : m_pItemOptions.get(); }

    VXUINT32 m_flags = VX_ARCHIVE_FLAG_CASE_SENSITIVE;
    VXPtr<VXSession> m_pSession;
    VXPtr<VXArchiveOptions> m_pOptions;
    VXPtr<VXItemOptions> m_pItemOptions;
    VXPtr<ArchiveRootFolder> m_pRootFolder;
};
