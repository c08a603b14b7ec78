#include "model/Session.h"

#include <Arcavel/VXCertificateLdap.h>
#include <Arcavel/VXCompressMethod.h>
#include <Arcavel/VXCryptoProvider.h>
#include <Arcavel/VXFileName.h>

namespace {

constexpr VXUINT32 kReservedFlag = 0x8000;

/// The same folder without redundant components. Settings are read from it, so it must not become another one.
VXString tidyFolder(VXCSTR folder)
{
    VXString tidy;
    const VXUINT32 findings = vxFileNameTrimName(tidy, folder, VX_OS_HOST, VX_TRIM_REMOVE_TRAILING_SLASH);
    return tidy.isEmpty() || (findings & VX_TRIM_UNRESOLVED_PARENT) ? VXString(folder) : tidy;
}

} // namespace

VXPtr<VXSession> vxCreateSession(VXCSTR locale)
{
    return vxMake<Session>(locale);
}

void* Session::getInterface(VXUINT32 id)
{
    return id == VX_IID_CRYPTO_PROVIDER ? vxGetDefaultProvider().get() : VXInterface::getInterface(id);
}

VXCSTR Session::getPath(VXUINT32 index) const
{
    VX_RAISE_IF(index >= m_paths.size(), VX_E_INVALID_PARAMETER);
    VXCriticalSection guard(m_lock);
    return m_paths[index];
}

void Session::setPath(VXCSTR path, VXUINT32 index)
{
    VX_RAISE_IF(index >= m_paths.size(), VX_E_INVALID_PARAMETER);
    const VXString text = path && index == VX_SESSION_PATH_PROGRAM_FOLDER ? tidyFolder(path) : VXString(path);
    VXCriticalSection guard(m_lock);
    m_paths[index] = text.str();
}

VXUINT32 Session::getFlags() const
{
    const bool fips = vxIsFIPS();
    VXCriticalSection guard(m_lock);
    const VXUINT32 flags = m_flags | VX_SESSION_FIPS140_CAPABLE;
    return fips ? (flags | VX_SESSION_FIPS140) & ~VX_SESSION_FIPS140_FAILED : flags;
}

void Session::setFlags(VXUINT32 set, VXUINT32 clear)
{
    if ((set & VX_SESSION_FIPS140) && !vxEnterFIPS())
        set |= VX_SESSION_FIPS140_FAILED;
    VXCriticalSection guard(m_lock);
    m_flags &= ~clear | VX_SESSION_FIPS140_FAILED;
    m_flags |= set & ~(VX_SESSION_FIPS140 | kReservedFlag);
}

VXPtr<VXPasswordListener> Session::getKeyPasswordListener() const
{
    VXCriticalSection guard(m_lock);
    return m_keyPasswordListener;
}

void Session::setKeyPasswordListener(VXPasswordListener* listener)
{
    VXPtr<VXPasswordListener> previous;
    VXCriticalSection guard(m_lock);
    previous = std::exchange(m_keyPasswordListener, listener);
}

VXPtr<VXObjectIterator<const VXCompressMethod*>> Session::getCompressMethodIterator(VXUINT32 capabilities)
{
    static const VXCompressMethod kBuiltIn[] = {
        VXCompressMethod(VX_COMPRESS_METHOD_IMPLODE),   VXCompressMethod(VX_COMPRESS_METHOD_DEFLATE),
        VXCompressMethod(VX_COMPRESS_METHOD_DEFLATE64), VXCompressMethod(VX_COMPRESS_METHOD_BXL_IMPLODE),
        VXCompressMethod(VX_COMPRESS_METHOD_BZIP2),     VXCompressMethod(VX_COMPRESS_METHOD_LZMA),
        VXCompressMethod(VX_COMPRESS_METHOD_PPMD),
    };
    auto methods = ObjectIterator<const VXCompressMethod*>::create();
    for (const VXCompressMethod& method : kBuiltIn) {
        if (capabilities == 0 || (capabilities & method.getCapabilities()))
            methods->push_back(&method);
    }
    return methods;
}

VXPtr<VXObjectIterator<VXPtr<VXCryptoAlg>>> Session::getCryptoAlgIterator(VXUINT32 classes)
{
    return vxGetDefaultProvider()->algorithmIterator(classes);
}

VXPtr<VXCertificateStore> Session::createMemStore(VXUINT32 flags)
{
    VXCertificateStorePtr collection = vxCreateStoreCollection(this);
    if (flags & VX_STORE_ADD_DATABASE)
        collection->append(createStore(flags, nullptr));
    return collection;
}

VXPtr<VXObject> Session::createObject(VXUINT32 id)
{
    switch (id) {
    case VX_SESSION_OBJECT_MEMORY_STORE:
        return createMemStore(VX_STORE_MEMORY);
    case VX_SESSION_OBJECT_LDAP:
        return vxCreateCertificateLdap(this);
    default:
        return {};
    }
}
