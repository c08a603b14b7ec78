/*
 * Lets a class stand in for another archive while changing only the methods it overrides. Each
 * remaining call goes straight to the one inner archive given at construction, and the results
 * come back as they are. `ForwardingWriter` builds on `ForwardingArchive` and adds the calls that
 * create an archive. Calls that the inner archive makes on itself do not come back through the
 * overrides.
 */
#pragma once

#include <Arcavel/VXCreateArchive.h>

/// Implements the `VXArchiveRootFolder` part of `Interface` by passing every call on to another archive, which is also
/// asked for the interfaces that this one lacks.
template <class Interface, class Inner>
class ForwardingArchive : public Interface {
public:
    // A null is refused here, so the methods below use `m_inner` without a check.
    explicit ForwardingArchive(Inner* inner) : m_inner(inner) { VX_RAISE_IF(!inner, VX_E_INVALID_PARAMETER); }

    void* getInterface(VXUINT32 id) override
    {
        // The wrapper's own interfaces come first, so that asking for one of them does not lead
        // past the overrides. For other ids the caller gets the inner archive's object and talks
        // to that directly.
        void* own = Interface::getInterface(id);
        return own ? own : m_inner->getInterface(id);
    }

    VXPtr<VXIterator> itemIterator(VXUINT32 type, bool recurse, VX_ITEM_SORT sort, VXUINT32 excludeMask) override
    {
        return m_inner->itemIterator(type, recurse, sort, excludeMask);
    }
    VXUINT32 itemCount(VXUINT32 type, bool recurse) override { return m_inner->itemCount(type, recurse); }
    // The item is the inner archive's own and is not wrapped.
    VXArchiveItem* getItem(VXUINT32 index, VXUINT32 type) override { return m_inner->getItem(index, type); }
    VXArchiveItem* findItem(VXCSTR path, VXUINT32 flags) override { return m_inner->findItem(path, flags); }

    VX_ARCHIVE_TYPE getArchiveType() const override { return m_inner->getArchiveType(); }
    VXUINT32 getArchiveFlags() const override { return m_inner->getArchiveFlags(); }
    void setArchiveFlags(VXUINT32 flags) override { m_inner->setArchiveFlags(flags); }
    VXSession* getSession() const override { return m_inner->getSession(); }
    VXArchiveOptions* getArchiveOptions() const override { return m_inner->getArchiveOptions(); }
    VXItemOptions* getItemOptions() const override { return m_inner->getItemOptions(); }
    VXCSTR getComment() const override { return m_inner->getComment(); }
    VXUINT32 getSegmentCount() const override { return m_inner->getSegmentCount(); }
    VXUINT64 getSize() override { return m_inner->getSize(); }
    VXUINT64 getCompressSize() override { return m_inner->getCompressSize(); }
    VXUINT32 getStat(VXStat* stat) override { return m_inner->getStat(stat); }

protected:
    // Set once and never exchanged, so that all calls reach the same archive; derived classes use
    // it for what they do not handle themselves.
    const VXPtr<Inner> m_inner;
};

/// The same for a writer.
template <class Interface>
class ForwardingWriter : public ForwardingArchive<Interface, VXCreateArchive> {
public:
    using ForwardingArchive<Interface, VXCreateArchive>::ForwardingArchive;

    // `this->` is needed because the base class depends on a template parameter, and its members
    // are not found by a plain name.
    void setComment(VXCSTR comment) override { this->m_inner->setComment(comment); }

    // `stat` and `data` are passed on by reference, so what the inner writer puts in them reaches
    // the caller. An override of `addItem` does not see items that are added through this call and
    // `addItemEnd`.
    VXArchiveItem* addItemBegin(VXArchiveContext* context, VXStat& stat, VXArchiveFolder* folder, VXStreamPtr& data,
                                VXItemOptions* options) override
    {
        return this->m_inner->addItemBegin(context, stat, folder, data, options);
    }
    void addItemEnd(VXArchiveContext* context, VXBOOL commit) override { this->m_inner->addItemEnd(context, commit); }
    VXArchiveItem* addItem(VXArchiveContext* context, VXStat& stat, VXArchiveFolder* folder, VXStream* source,
                           VXItemOptions* options) override
    {
        return this->m_inner->addItem(context, stat, folder, source, options);
    }
    VXArchiveFolderItem* addFolder(VXArchiveContext* context, VXStat& stat, VXArchiveFolder* folder,
                                   VXItemOptions* options) override
    {
        return this->m_inner->addFolder(context, stat, folder, options);
    }
    VXArchiveItem* addExistingItem(VXArchiveContext* context, VXExtractArchive* sourceArchive,
                                   VXArchiveItem* sourceItem, VXArchiveFolder* folder, VXStat* stat,
                                   VXItemOptions* options) override
    {
        return this->m_inner->addExistingItem(context, sourceArchive, sourceItem, folder, stat, options);
    }

    VXUINT32 abort(VXArchiveContext* context) override { return this->m_inner->abort(context); }
    // What comes back is the inner writer's archive, without this wrapper around it.
    VXExtractArchivePtr save(VXArchiveContext* context) override { return this->m_inner->save(context); }
};
