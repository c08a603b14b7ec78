/*
 * Keeps what the steps of an archive operation share: listeners, named objects, objects and
 * streams per archive, and the archives opened by name. The tables are used under m_lock, and
 * notifyAll holds it while it calls the progress listeners, so another thread that needs the lock
 * waits for their answers. What a setter displaces is returned or kept in a local declared before
 * the guard, so that it is let go only after the lock. openArchiveFile draws on the rest: it asks
 * the locator, then the table, and only then opens a file.
 */
#include "model/ArchiveContext.h"

#include "model/SecurityInformation.h"

#include <Arcavel/VXArchiveFactory.h>

#include <algorithm>

namespace {

// VX_S_OK never hides an earlier answer, while any other value replaces it: A then VX_S_OK gives
// A, A then B gives B.
VXUINT32 latestAnswer(VXUINT32 earlier, VXUINT32 later)
{
    return later != VX_S_OK ? later : earlier;
}

// A null root gets an identity that lives as long as the program. An empty weak_ptr would count as
// expired, and setArchiveObject would sweep away what was stored without an archive.
std::weak_ptr<const void> identityOf(const VXArchiveRootFolder* root)
{
    static const auto kNoArchive = std::make_shared<char>();
    return root ? root->getIdentity() : kNoArchive;
}

// A missing name gives null, and the search adds no entry.
template <class Objects>
typename Objects::mapped_type lookUp(const Objects& objects, VXCSTR name)
{
    const auto found = objects.find(vxView(name));
    return found != objects.end() ? found->second : nullptr;
}

/// Stores `object`, or for null removes the entry, and returns what was there.
template <class Objects>
VXPtr<VXObject> store(Objects& objects, VXCSTR name, VXObject* object)
{
    // One lookup serves both cases: a new name first gets a null entry, which is taken out again
    // below if there is nothing to store.
    const auto entry = objects.try_emplace(std::wstring(vxView(name))).first;
    VXPtr<VXObject> previous = std::exchange(entry->second, object);
    if (!object)
        objects.erase(entry);
    return previous;
}

} // namespace

VXPtr<VXArchiveContext> vxCreateArchiveContext(VXSession* session)
{
    VX_RAISE_IF(!session || !session->getInterface(VX_IID_SESSION_IMPL), VX_E_INVALID_PARAMETER);
    return ArchiveContext::create(session);
}

VXPtr<ArchiveContext> ArchiveContext::create(VXSession* session)
{
    VX_RAISE_IF(!session, VX_E_INVALID_PARAMETER);
    return vxMake<ArchiveContext>(*session);
}

void* ArchiveContext::getInterface(VXUINT32 id)
{
    // An interface whose provider is not set gives null; the base class is not asked for it.
    const auto ask = [id](VXObject* object) { return object ? object->getInterface(id) : nullptr; };
    switch (id) {
    case VX_IID_ITEM_FILTER_LISTENER:
        return ask(getFilterListener());
    case VX_IID_PASSWORD_LISTENER:
        return ask(getPasswordListener());
    case VX_IID_SPLIT_ARCHIVE_LISTENER:
        return ask(getSplitListener());
    case VX_IID_ARCHIVE_LOCATOR:
        return ask(getArchiveLocator());
    case VX_IID_SESSION:
    case VX_IID_SESSION_IMPL:
        return ask(m_session);
    default:
        return VXInterface::getInterface(id);
    }
}

// Progress listeners

void ArchiveContext::addProgressListener(VXProgressListener* listener)
{
    VX_RAISE_IF(!listener, VX_E_INVALID_PARAMETER);
    VXCriticalSection guard(m_lock);
    m_progressListeners.emplace_back(listener);
}

void ArchiveContext::removeProgressListener(VXProgressListener* listener)
{
    // Declared before the guard and so destroyed after it: if this was the last reference, the
    // listener is not destroyed under the lock.
    VXPtr<VXProgressListener> removed;
    VXCriticalSection guard(m_lock);
    // Finds the first match only, so a listener added twice has to be removed twice. An unknown
    // one is ignored.
    const auto found = std::ranges::find(m_progressListeners, listener, &VXPtr<VXProgressListener>::get);
    if (found == m_progressListeners.end())
        return;
    removed = std::move(*found);
    m_progressListeners.erase(found);
}

VXUINT32 ArchiveContext::getProgressListenerCount() const
{
    VXCriticalSection guard(m_lock);
    return static_cast<VXUINT32>(m_progressListeners.size());
}

VXPtr<VXProgressListener> ArchiveContext::getProgressListener(VXUINT32 index) const
{
    VXCriticalSection guard(m_lock);
    VX_RAISE_IF(index >= m_progressListeners.size(), VX_E_INVALID_PARAMETER);
    return m_progressListeners[index];
}

// Calls the listeners in the order they were added. An answer other than VX_S_OK does not stop the
// round; the last such answer is returned.
template <class Call>
VXUINT32 ArchiveContext::notifyAll(Call call)
{
    VXCriticalSection guard(m_lock);
    VXUINT32 answer = VX_S_OK;
    for (const VXPtr<VXProgressListener>& listener : m_progressListeners)
        answer = latestAnswer(answer, call(*listener));
    return answer;
}

VXUINT32 ArchiveContext::notifyProgressBegin(VXArchiveRootFolder* root, VXArchiveItem* item, VX_PROGRESS kind,
                                             VXCSTR text, VXUINT64 total)
{
    return notifyAll(
        [&](VXProgressListener& listener) { return listener.onProgressBegin(root, item, kind, text, total); });
}

VXUINT32 ArchiveContext::notifyProgress(VXArchiveRootFolder* root, VXArchiveItem* item, VX_PROGRESS kind, VXCSTR text,
                                        VXUINT64 done, VXUINT64 total)
{
    return notifyAll(
        [&](VXProgressListener& listener) { return listener.onProgress(root, item, kind, text, done, total); });
}

VXUINT32 ArchiveContext::notifyProgressEnd(VXArchiveRootFolder* root, VXArchiveItem* item, VX_PROGRESS kind,
                                           VXCSTR text, VXUINT32 result)
{
    // Comes before the round below, so that it is done by the time the listeners hear of the end.
    reportSecurityInformation(*this, root, item, kind);
    return notifyAll(
        [&](VXProgressListener& listener) { return listener.onProgressEnd(root, item, kind, text, result); });
}

VXUINT32 ArchiveContext::notifyProgressResult(VXArchiveRootFolder* root, VXArchiveItem* item, VX_PROGRESS kind,
                                              VXCSTR text, VXUINT32 result)
{
    // Each listener gets its begin and its end together, before the next one hears anything. The
    // end follows whatever the begin answered.
    return notifyAll([&](VXProgressListener& listener) {
        const VXUINT32 atBegin = listener.onProgressBegin(root, item, kind, text, 0);
        return latestAnswer(atBegin, listener.onProgressEnd(root, item, kind, text, result));
    });
}

void ArchiveContext::notifySetObject(VXArchiveRootFolder* root, VXArchiveItem* item, VX_PROGRESS kind,
                                     VXUINT32 objectId, VXObject* object)
{
    notifyAll([&](VXProgressListener& listener) {
        // Listeners without the second interface are passed over, and the constant answer means
        // that none can object.
        if (auto* taker = vx_qi<VXProgressListener2>(&listener))
            taker->setObject(root, item, kind, objectId, object);
        return VX_S_OK;
    });
}

// Shared objects

VXPtr<VXObject> ArchiveContext::getObject(VXCSTR name) const
{
    VXCriticalSection guard(m_lock);
    return lookUp(m_objects, name);
}

VXPtr<VXObject> ArchiveContext::setObject(VXCSTR name, VXObject* object)
{
    // Neither name nor object empties the whole table. A name with a null object removes just that
    // entry.
    if (!name && !object) {
        replace(m_objects, {});
        return {};
    }
    VXCriticalSection guard(m_lock);
    return store(m_objects, name, object);
}

VXPtr<VXObject> ArchiveContext::getArchiveObject(VXArchiveRootFolder* root, VXCSTR name) const
{
    VXCriticalSection guard(m_lock);
    const auto found = m_archiveObjects.find(identityOf(root));
    return found != m_archiveObjects.end() ? lookUp(found->second, name) : nullptr;
}

VXPtr<VXObject> ArchiveContext::setArchiveObject(VXArchiveRootFolder* root, VXCSTR name, VXObject* object)
{
    if (!root && !name && !object) {
        replace(m_archiveObjects, {});
        return {};
    }

    // Must stand before the guard: the objects collected here are then destroyed after the lock is
    // released.
    ArchiveObjects dropped;
    VXCriticalSection guard(m_lock);
    // What archives that have gone left behind may be large, such as the temporary copy of a tar.
    for (auto entry = m_archiveObjects.begin(); entry != m_archiveObjects.end();) {
        // Steps on before the extraction, which would invalidate an iterator to the extracted
        // entry.
        const auto current = entry++;
        if (current->first.expired())
            dropped.insert(m_archiveObjects.extract(current));
    }
    if (name)
        return store(m_archiveObjects[identityOf(root)], name, object);
    // Without a name, everything kept for this archive goes. If there was nothing, the extracted
    // handle is empty and inserting it does nothing.
    dropped.insert(m_archiveObjects.extract(identityOf(root)));
    return {};
}

VXPtr<VXStream> ArchiveContext::getArchiveStream(VXArchiveRootFolder* root) const
{
    VXCriticalSection guard(m_lock);
    const auto found = m_archiveStreams.find(root);
    return found != m_archiveStreams.end() ? found->second.stream : nullptr;
}

VXPtr<VXStream> ArchiveContext::setArchiveStream(VXArchiveRootFolder* root, VXStream* stream)
{
    ArchiveStream previous;
    VXCriticalSection guard(m_lock);
    // The index creates a missing entry, so a null stream needs the erase below to leave none
    // behind.
    previous = std::exchange(m_archiveStreams[root], {root, stream});
    if (!stream)
        m_archiveStreams.erase(root);
    return previous.stream;
}

VXPtr<VXExtractArchiveFile> ArchiveContext::openArchiveFile(VXCSTR name, VX_ARCHIVE_TYPE type)
{
    if (const VXPtr<VXArchiveLocator> locator = getArchiveLocator()) {
        const VXPtr<VXObject> located = locator->locateArchive(this, name, type);
        // An object of another kind counts as not located, and the search goes on. What the
        // locator finds is not put in the table, so it is asked again each time.
        if (auto* archive = vx_qi<VXExtractArchiveFile>(located))
            return archive;
    }
    {
        // Held for the lookup alone. Opening may take long and ask the listeners, so it runs
        // without the lock.
        VXCriticalSection guard(m_lock);
        if (VXPtr<VXExtractArchiveFile> archive = lookUp(m_openedArchives, name))
            return archive;
    }

    // The reader keeps the context that it was opened with, and this one keeps the reader: a context of its own, with
    // the listeners that opening asks, breaks that circle. Of two threads that race, the first to finish wins.
    const VXPtr<VXArchiveContext> opening = vxCreateArchiveContext(m_session);
    opening->setPasswordListener(getPasswordListener());
    opening->setSplitListener(getSplitListener());
    // Hands over the cache object itself, or null if there is none.
    opening->setObject(VX_OBJECT_PASSWORD_CACHE, getObject(VX_OBJECT_PASSWORD_CACHE));
    vx_qi<VXArchiveContext2>(opening)->setFlags(getFlags());
    const VXPtr<VXExtractArchiveFile> archive = vxOpenArchiveFile(m_session, opening, name, type, nullptr);
    // A failure is not remembered, so the next call tries again.
    if (!archive)
        return {};
    VXCriticalSection guard(m_lock);
    // try_emplace leaves an existing entry alone, so the slower thread returns the other's reader
    // and drops its own.
    return m_openedArchives.try_emplace(std::wstring(vxView(name)), archive).first->second;
}
