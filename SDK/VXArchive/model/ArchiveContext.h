/*
 * Keeps the session, flags, listeners, named objects, per-archive objects and streams, and opened
 * archives that archive operations share. Single-value getters go through copyOf and the matching
 * setters through replace; both take m_lock for one field only, so two calls in a row are not
 * atomic together. A getter hands out its own VXPtr copy, which stays usable when another thread
 * changes the field afterwards. The session and the flags lie outside the lock.
 */
#pragma once

#include <Arcavel/VXArchiveContext.h>
#include <Arcavel/VXExtractArchive.h>
#include <Arcavel/VXLock.h>
#include <Arcavel/VXSession.h>
#include <Arcavel/VXStream.h>

#include <map>
#include <vector>

/// Whatever is replaced or removed is released outside the lock, so its destructor may use the context.
class ArchiveContext final : public VXInterface<ArchiveContext, VX_IID_ARCHIVE_CONTEXT_IMPL, VXArchiveContext2> {
public:
    static VXPtr<ArchiveContext> create(VXSession* session);

    explicit ArchiveContext(VXSession& session) : m_session(&session) {}

    void* getInterface(VXUINT32 id) override;

    VXPtr<VXSession> getSession() const override { return m_session; }
    VXUINT32 getFlags() const override { return m_flags; }
    void setFlags(VXUINT32 flags) override { m_flags = flags; }

    void addProgressListener(VXProgressListener* listener) override;
    void removeProgressListener(VXProgressListener* listener) override;
    // The braces take no part in deducing T, so the type comes from the field and an empty vector
    // is swapped in.
    void removeProgressListeners() override { replace(m_progressListeners, {}); }
    VXUINT32 getProgressListenerCount() const override;
    VXPtr<VXProgressListener> getProgressListener(VXUINT32 index) const override;

    VXPtr<VXItemFilterListener> getFilterListener() const override { return copyOf(m_filterListener); }
    void setFilterListener(VXItemFilterListener* listener) override { replace(m_filterListener, {listener}); }
    VXPtr<VXPasswordListener> getPasswordListener() const override { return copyOf(m_passwordListener); }
    void setPasswordListener(VXPasswordListener* listener) override { replace(m_passwordListener, {listener}); }
    VXPtr<VXSplitArchiveListener> getSplitListener() const override { return copyOf(m_splitListener); }
    void setSplitListener(VXSplitArchiveListener* listener) override { replace(m_splitListener, {listener}); }
    VXPtr<VXArchiveLocator> getArchiveLocator() const override { return copyOf(m_locator); }
    void setArchiveLocator(VXArchiveLocator* locator) override { replace(m_locator, {locator}); }

    VXUINT32 notifyProgressBegin(VXArchiveRootFolder* root, VXArchiveItem* item, VX_PROGRESS kind, VXCSTR text,
                                 VXUINT64 total) override;
    VXUINT32 notifyProgress(VXArchiveRootFolder* root, VXArchiveItem* item, VX_PROGRESS kind, VXCSTR text,
                            VXUINT64 done, VXUINT64 total) override;
    VXUINT32 notifyProgressEnd(VXArchiveRootFolder* root, VXArchiveItem* item, VX_PROGRESS kind, VXCSTR text,
                               VXUINT32 result) override;
    VXUINT32 notifyProgressResult(VXArchiveRootFolder* root, VXArchiveItem* item, VX_PROGRESS kind, VXCSTR text,
                                  VXUINT32 result) override;
    void notifySetObject(VXArchiveRootFolder* root, VXArchiveItem* item, VX_PROGRESS kind, VXUINT32 objectId,
                         VXObject* object) override;

    VXPtr<VXObject> getObject(VXCSTR name) const override;
    VXPtr<VXObject> setObject(VXCSTR name, VXObject* object) override;
    VXPtr<VXObject> getArchiveObject(VXArchiveRootFolder* root, VXCSTR name) const override;
    VXPtr<VXObject> setArchiveObject(VXArchiveRootFolder* root, VXCSTR name, VXObject* object) override;
    VXPtr<VXStream> getArchiveStream(VXArchiveRootFolder* root) const override;
    VXPtr<VXStream> setArchiveStream(VXArchiveRootFolder* root, VXStream* stream) override;

    VXPtr<VXExtractArchiveFile> openArchiveFile(VXCSTR name, VX_ARCHIVE_TYPE type) override;

private:
    // The transparent std::less<> lets a lookup compare other string types with the keys without
    // building a std::wstring. In ArchiveObjects the weak key keeps nothing alive, and
    // std::owner_less orders by control block, so an expired key still has its place in the map.
    template <class T>
    using ByName = std::map<std::wstring, VXPtr<T>, std::less<>>;
    using ArchiveObjects = std::map<std::weak_ptr<const void>, ByName<VXObject>, std::owner_less<>>;

    // m_archiveStreams is keyed by a bare address. Holding the root beside its stream keeps that
    // address from being reused by another archive while the entry exists.
    struct ArchiveStream {
        VXPtr<VXArchiveRootFolder> root;
        VXPtr<VXStream> stream;
    };

    template <class T>
    T copyOf(const T& field) const
    {
        // The return value is copied before the guard is destroyed, so no other thread can change
        // the field halfway through the copy.
        VXCriticalSection guard(m_lock);
        return field;
    }

    /// Returns the old value.
    template <class T>
    T replace(T& field, T value)
    {
        // The old value moves into the return value under the lock. A setter that ignores it
        // destroys it at the end of its own statement, when the guard is already gone.
        VXCriticalSection guard(m_lock);
        return std::exchange(field, std::move(value));
    }

    template <class Call>
    VXUINT32 notifyAll(Call call);

    // Set once by the constructor and const from then on, so getSession reads it without the lock.
    const VXPtr<VXSession> m_session;
    // Atomic instead of locked. A caller that reads the flags, changes a bit and writes them back
    // can still lose a change made in between.
    std::atomic<VXUINT32> m_flags = 0;

    // Mutable because const getters have to lock it too.
    mutable VXAutoCriticalSection m_lock; ///< Guards everything below.
    std::vector<VXPtr<VXProgressListener>> m_progressListeners;
    VXPtr<VXItemFilterListener> m_filterListener;
    VXPtr<VXPasswordListener> m_passwordListener;
    VXPtr<VXSplitArchiveListener> m_splitListener;
    VXPtr<VXArchiveLocator> m_locator;
    ByName<VXObject> m_objects;
    ArchiveObjects m_archiveObjects;
    std::map<const VXArchiveRootFolder*, ArchiveStream> m_archiveStreams;
    ByName<VXExtractArchiveFile> m_openedArchives;
};
