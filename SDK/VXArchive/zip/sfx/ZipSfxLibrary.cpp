#include "zip/sfx/ZipSfxLibrary.h"

#include "engine/ItemRange.h"
#include "fs/FileSystem.h"
#include "zip/sfx/ZipSfxEngine.h"

#include <Arcavel/VXArchiveFactory.h>
#include <Arcavel/VXFileStream.h>

#include <algorithm>
#include <cstdlib>
#include <cwchar>
#include <cwctype>

namespace {

constexpr VXCSTR kLibraryName = L"vxsfxs.dat";
bool exists(VXCSTR fileName)
{
    VXStat stat;
    return !vxView(fileName).empty() && g_pFileSystem->getFileStat(stat, fileName);
}

VXString findLibrary()
{
    if (const char* setting = std::getenv("VXSFXSDATA"); setting && exists(VXString(setting)))
        return VXString(setting);

    if (VXString name; g_pFileSystem->getUserDirectory(name)) {
        if (!name.view().ends_with(L'/'))
            name += L'/';
        name += kLibraryName;
        if (exists(name))
            return name;
    }
    return kLibraryName;
}

} // namespace

VXPtr<VXZipSfxLibrary> vxCreateZipSfxLibrary(VXSession* pSession, VXCSTR fileName)
{
    VX_RAISE_IF(!pSession, VX_E_INVALID_PARAMETER);
    return vxMake<ZipSfxLibrary>(pSession, fileName);
}

bool ZipSfxLibrary::openArchive()
try {
    if (m_archive)
        return true;
    const VXString name = m_fileName.isEmpty() ? findLibrary() : m_fileName;
    VXString passwordFile = name;
    passwordFile += kPasswordFileSuffix;
    m_context = vxCreateArchiveContext(m_session);
    m_keys = vxMake<ZipSfxKeyFile>(passwordFile);
    m_context->setPasswordListener(m_keys);
    m_archive = vxOpenArchiveFile(m_session, m_context, name, VX_ARCHIVE_TYPE_ZIP, nullptr);
    return m_archive.isValid();
} catch (const VXException& failure) {
    // An interrupted run ends as one, not as a run without self-extractors.
    if (failure.getStatus() == VX_E_ABORT)
        throw;
    return false;
}

std::vector<VXPtr<VXZipSfxEngine>> ZipSfxLibrary::listEngines()
{
    std::vector<VXPtr<VXZipSfxEngine>> engines;
    if (!openArchive())
        return engines;
    for (VXArchiveItem* item : ItemRange(m_archive, VX_ITEM_FLAG_NON_FOLDER, false, VX_ITEM_SORT_NAME, 0)) {
        VXUINT32 keyKinds = 0;
        item->getEncryptMethod(nullptr, &keyKinds);
        if (item->hasFlag(VX_ITEM_FLAG_ENCRYPT) && keyKinds == VX_ENCRYPT_FLAG_PASSWORD)
            engines.push_back(vxMake<ZipSfxEngine>(*m_context, *m_archive, *item, *m_keys));
    }
    return engines;
}

VXPtr<VXObjectIterator<VXPtr<VXZipSfxEngine>>> ZipSfxLibrary::getIterator()
{
    if (!openArchive() || m_archive->itemCount(VX_ITEM_FLAG_NON_FOLDER, false) == 0)
        return {};
    return vxMake<ObjectIterator<VXPtr<VXZipSfxEngine>>>(listEngines());
}

VXPtr<VXZipSfxEngine> ZipSfxLibrary::getEngine(VXCSTR engineName)
{
    constexpr int kDecimal = 10;
    VX_RAISE_IF(!engineName, VX_E_INVALID_PARAMETER);
    if (std::iswdigit(*engineName))
        return getEngineByID(std::wcstoul(engineName, nullptr, kDecimal));

    VXArchiveItem* item = openArchive() ? m_archive->findItem(engineName, VX_ITEM_FLAG_NON_FOLDER) : nullptr;
    if (!item || !item->hasFlag(VX_ITEM_FLAG_ENCRYPT))
        return {};
    return vxMake<ZipSfxEngine>(*m_context, *m_archive, *item, *m_keys);
}

VXPtr<VXZipSfxEngine> ZipSfxLibrary::getEngineByID(VXUINT32 id)
{
    for (const VXPtr<VXZipSfxEngine>& engine : listEngines()) {
        if (engine->getID() == id)
            return engine;
    }
    return {};
}

VXPtr<VXZipSfxOptions> ZipSfxLibrary::getOptions(VXZipSfxEngine* engine)
{
    return !engine || (engine->getFlags() & VX_SFX_ENGINE_OPTIONS) ? vxCreateZipSfxOptions() : nullptr;
}
