#pragma once

#include "formats/sevenzip/SevenZipCallbacks.h"
#include "formats/sevenzip/SevenZipLibrary.h"

#include <exception>
#include <functional>
#include <mutex>

/// Everything that the 7-Zip library calls on our side: the archive's stream, the output and the questions. No
/// exception gets past it into the library. References are not counted, so it must outlive the library's objects.
class SevenZipAdapter final : public sevenzip::IInStream,
                              public sevenzip::ISequentialOutStream,
                              public sevenzip::ICryptoGetTextPassword,
                              public sevenzip::IArchiveOpenCallback,
                              public sevenzip::IArchiveExtractCallback {
public:
    using Status = sevenzip::Status;

    SevenZipAdapter(const SevenZipLibrary& library, VXStream* archive) : m_library(library), m_archive(archive) {}

    /// Makes one `call` into the library, with `callbacks` to answer it, and raises the first thing that they or the
    /// stream raised meanwhile.
    Status run(SevenZipCallbacks& callbacks, const std::function<Status()>& call);

    Status QueryInterface(const sevenzip::Guid& id, void** object) noexcept override;
    VXUINT32 AddRef() noexcept override { return 1; }
    VXUINT32 Release() noexcept override { return 1; }

    Status Read(void* buffer, VXUINT32 size, VXUINT32* count) noexcept override;
    Status Seek(VXINT64 offset, VXUINT32 origin, VXUINT64* position) noexcept override;
    Status Write(const void* data, VXUINT32 size, VXUINT32* count) noexcept override;
    Status CryptoGetTextPassword(wchar_t** password) noexcept override;
    Status GetStream(VXUINT32 index, ISequentialOutStream** stream, sevenzip::AskMode mode) noexcept override;
    Status SetOperationResult(sevenzip::Verdict verdict) noexcept override;

    // Progress is taken from the data as they are written.
    Status SetTotal(const VXUINT64*, const VXUINT64*) noexcept override { return Status::ok; }
    Status SetCompleted(const VXUINT64*, const VXUINT64*) noexcept override { return Status::ok; }
    Status SetTotal(VXUINT64) noexcept override { return Status::ok; }
    Status SetCompleted(const VXUINT64*) noexcept override { return Status::ok; }
    Status PrepareOperation(sevenzip::AskMode) noexcept override { return Status::ok; }

private:
    /// How a call behaves once the run has failed. The library's multi-threaded decoder does not survive every failure
    /// that it is told of in mid-data, so output failures are only recorded, and the run ends on its normal path.
    enum class OnFailure {
        stop,    ///< Do nothing more, and tell the library.
        carryOn, ///< Go on as before: reading the archive is always safe.
        settle,  ///< Do nothing more, but answer success; the failure is raised when the library returns.
    };

    template <class Work>
    Status guarded(Work work, OnFailure onFailure = OnFailure::stop) noexcept;

    const SevenZipLibrary& m_library;
    const VXStreamPtr m_archive;

    /// The library reads on one of its threads while it writes on another, and both can reach the same listeners.
    std::mutex m_mutex;
    SevenZipCallbacks* m_callbacks = nullptr;
    std::exception_ptr m_failure;
    bool m_inEntry = false;
};
