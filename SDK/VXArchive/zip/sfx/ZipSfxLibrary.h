#pragma once

#include "zip/sfx/ZipSfxKeyFile.h"

#include <Arcavel/VXArchiveContext.h>
#include <Arcavel/VXExtractArchive.h>
#include <Arcavel/VXSession.h>
#include <Arcavel/VXZipSfx.h>

#include <vector>

/// The stubs in a ZIP archive whose items are encrypted. The passwords to try stand, one on a line, in a file that is
/// named like the library plus `kPasswordFileSuffix`. Not thread-safe.
class ZipSfxLibrary final : public VXZipSfxLibrary {
public:
    static constexpr VXCSTR kPasswordFileSuffix = L".key";

    /// Without a name, the library is the file that VXSFXSDATA names, or else "vxsfxs.dat" in the user's folder or in
    /// the current one.
    ZipSfxLibrary(VXSession* session, VXCSTR fileName) : m_session(session), m_fileName(fileName) {}

    VXPtr<VXObjectIterator<VXPtr<VXZipSfxEngine>>> getIterator() override;
    VXPtr<VXZipSfxEngine> getEngine(VXCSTR engineName) override;
    VXPtr<VXZipSfxEngine> getEngineByID(VXUINT32 id) override;
    VXPtr<VXZipSfxOptions> getOptions(VXZipSfxEngine* engine) override;

private:
    bool openArchive();
    std::vector<VXPtr<VXZipSfxEngine>> listEngines();

    const VXPtr<VXSession> m_session;
    const VXString m_fileName;
    VXPtr<VXArchiveContext> m_context;
    VXPtr<ZipSfxKeyFile> m_keys;
    VXExtractArchivePtr m_archive;
};
