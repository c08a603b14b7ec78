#pragma once

#include "formats/sevenzip/SevenZipCallbacks.h"

class PasswordCache;
class VXArchiveContext;
class VXArchiveRootFolder;

/// Call-backs that get their passwords from the context's listener. Without one the password is empty, and in FIPS mode
/// every request raises `VX_E_CRYPTO_NOT_FIPS`.
class SevenZipPasswords : public SevenZipCallbacks {
public:
    enum class Purpose {
        directory,
        allEntries,
        oneEntry, ///< The listener is asked once for each archive and context, whether its answer is right or not.
    };

    /// Holds neither the context, which may be null, nor the archive.
    SevenZipPasswords(VXArchiveContext* context, VXArchiveRootFolder* archive, Purpose purpose)
        : m_context(context), m_archive(archive), m_purpose(purpose)
    {}

    bool getPassword(VXSimpleSecureString& password) final;
    bool wasAsked() const { return m_asked; }

protected:
    VXArchiveContext* const m_context;

private:
    VXPtr<PasswordCache> findCache() const;
    bool askListener(VXSimpleSecureBuffer& password) const;

    VXArchiveRootFolder* const m_archive;
    const Purpose m_purpose;
    bool m_asked = false;
};
