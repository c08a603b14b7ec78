/*
 * Answers the 7-Zip library's callbacks by passing them to a `SevenZipCallbacks` and to the
 * archive's stream. `run` installs the callbacks for one library call, during which the library
 * reads, seeks, asks for a password and delivers entries. Each of these goes through `guarded`,
 * which lets in one thread at a time and keeps the first exception in `m_failure`, for `run` to
 * raise again once the library has returned. For an entry, `GetStream` sets `m_inEntry`, `Write`
 * passes data on only while it is set, and `SetOperationResult` clears it.
 */
#include "formats/sevenzip/SevenZipAdapter.h"

#include "formats/readonly/Utf16.h"

using namespace sevenzip;

namespace {

constexpr VXUINT32 kMaxPasswordLength = 4095;

VXUINT32 resultOf(Verdict verdict)
{
    switch (verdict) {
    case Verdict::ok:
        return VX_S_OK;
    case Verdict::unsupportedMethod:
        return VX_E_7Z_METHOD;
    case Verdict::dataError:
        return VX_E_7Z_DATA;
    case Verdict::crcError:
        return VX_E_ARCHIVE_CHECKSUM;
    default:
        return VX_E_7Z_ERROR;
    }
}

template <class Interface>
bool offer(Interface* self, const Guid& id, void** object)
{
    // The assignment needs `self` as the exact interface type: with several bases, each interface
    // lies at its own address, and `void*` would lose the difference.
    if (id == Interface::kId)
        *object = self;
    return id == Interface::kId;
}

} // namespace

Status SevenZipAdapter::run(SevenZipCallbacks& callbacks, const std::function<Status()>& call)
{
    m_callbacks = &callbacks;
    m_inEntry = false;
    const Status status = call();
    m_callbacks = nullptr;
    // The exchange empties `m_failure`, so that the next run does not start as failed. The stored
    // exception takes precedence over `status`, which may well be `ok` after a settled failure.
    if (m_failure)
        std::rethrow_exception(std::exchange(m_failure, nullptr));
    return status;
}

template <class Work>
Status SevenZipAdapter::guarded(Work work, OnFailure onFailure) noexcept
{
    const std::lock_guard guard(m_mutex);
    // After a failure the work is skipped, so the callbacks hear nothing more in this run,
    // whichever answer the library gets.
    if (m_failure && onFailure != OnFailure::carryOn)
        return onFailure == OnFailure::settle ? Status::ok : Status::fail;
    try {
        work();
        return Status::ok;
    } catch (...) {
        // Reading goes on after a failure and may fail too; the earlier cause is kept.
        if (!m_failure)
            m_failure = std::current_exception();
        if (onFailure == OnFailure::settle)
            return Status::ok;
        return vxCurrentExceptionStatus() == VX_E_ABORT ? Status::abort : Status::fail;
    }
}

Status SevenZipAdapter::QueryInterface(const Guid& id, void** object) noexcept
{
    *object = nullptr;
    // `IUnknown` is a base of every interface here, so a plain conversion would be ambiguous.
    // Going through `IInStream` picks one of them, and always the same.
    const bool found =
        offer<sevenzip::IUnknown>(static_cast<IInStream*>(this), id, object) || offer<IInStream>(this, id, object) ||
        offer<ISequentialOutStream>(this, id, object) || offer<ICryptoGetTextPassword>(this, id, object) ||
        offer<IArchiveOpenCallback>(this, id, object) || offer<IArchiveExtractCallback>(this, id, object);
    return found ? Status::ok : Status::noInterface;
}

Status SevenZipAdapter::Read(void* buffer, VXUINT32 size, VXUINT32* count) noexcept
{
    VXUINT32 read = 0;
    // `read` stays 0 if the stream raises, so the count is valid on every path.
    const Status status = guarded([&] { read = size == 0 ? 0 : m_archive->read(buffer, size); }, OnFailure::carryOn);
    if (count)
        *count = read;
    return status;
}

Status SevenZipAdapter::Seek(VXINT64 offset, VXUINT32 origin, VXUINT64* position) noexcept
{
    return guarded(
        [&] {
            VX_RAISE_IF(origin > VX_SEEK_DIR_END, VX_E_STREAM_CANNOT_SEEK);
            const VXUINT64 reached = m_archive->seek(offset, static_cast<VX_SEEK_DIR>(origin));
            if (position)
                *position = reached;
        },
        OnFailure::carryOn);
}

Status SevenZipAdapter::Write(const void* data, VXUINT32 size, VXUINT32* count) noexcept
{
    const Status status = guarded(
        [&] {
            if (m_inEntry && size != 0)
                m_callbacks->write(vxBytes(data, size));
        },
        OnFailure::settle);
    // A settled failure counts as `ok`, so the full size is reported even for data that were
    // dropped.
    if (count)
        *count = status == Status::ok ? size : 0;
    return status;
}

Status SevenZipAdapter::CryptoGetTextPassword(wchar_t** password) noexcept
{
    *password = nullptr;
    const Status status = guarded([&] {
        VXSimpleSecureString text;
        if (!m_callbacks->getPassword(text))
            return;
        text.truncate(kMaxPasswordLength);
        VXSimpleSecureString units;
        vxAppendAsUtf16(units, text.view());
        *password = m_library.sysAllocString(units.c_str());
        // Without this, a failed allocation would look like a refused password below.
        VX_RAISE_IF(!*password, VX_E_OUT_OF_MEMORY);
    });
    // A refusal leaves the work early with a null password and `ok`, which becomes `no` here.
    return status == Status::ok && !*password ? Status::no : status;
}

Status SevenZipAdapter::GetStream(VXUINT32 index, ISequentialOutStream** stream, AskMode mode) noexcept
{
    *stream = nullptr;
    return guarded(
        [&] {
            m_inEntry = m_callbacks->beginEntry(index, mode == AskMode::test);
            if (m_inEntry)
                *stream = this;
        },
        OnFailure::settle);
}

Status SevenZipAdapter::SetOperationResult(Verdict verdict) noexcept
{
    return guarded(
        [&] {
            // The flag falls before `endEntry` is called, so an entry is ended at most once, and
            // one that was passed over not at all.
            if (std::exchange(m_inEntry, false))
                m_callbacks->endEntry(resultOf(verdict));
        },
        OnFailure::settle);
}
