// What a self-extractor does without. The linker takes these in place of the engine's own factories, and so leaves out
// the code behind them and the libraries that it needs.

#include "compress/WavPackExtractStream.h"
#include "engine/ExtractArchive.h"
#include "engine/open/ArchiveFormats.h"
#include "net/HttpClient.h"

#include <Arcavel/VXCertificateLdap.h>
#include <Arcavel/VXCertificateStore.h>

namespace {

/// Every store of a self-extractor. So no signer is known, and only a passphrase opens an encrypted entry.
class EmptyStore final : public VXCertificateStore {
public:
    VXCertificateList getCertificates(VXUINT32) const override { return {}; }
    VXCertificatePtr add(VXCertificate*, VXUINT32, VXUINT32*) override { return {}; }
    void append(const VXCertificateStore*) override {}
    VXUINT32 sizeMax(VXUINT32) const override { return 0; }
    VXUINT32 load(const void*, VXUINT32 size, VXUINT32) override { return size; }
    VXUINT32 save(void*, VXUINT32, VXUINT32) const override { return 0; }
};

} // namespace

std::span<const ArchiveFormat> vxGetArchiveFormats()
{
    static constexpr ArchiveFormat kFormats[] = {{VX_ARCHIVE_TYPE_ZIP, vxCreateZipReader, nullptr}};
    return kFormats;
}

VXBOOL vxIsTarHeader(VXBytes)
{
    return false;
}

/// Its library cannot be linked in.
CompressStreamPtr WavPackExtractStream::create(VXStream*)
{
    vxRaise(VX_E_ZIP_UNSUPPORTED_METHOD);
}

VXCertificateStorePtr vxCreateCertificateStore(VXSession*, VXUINT32, VXCSTR)
{
    return vxMake<EmptyStore>();
}

VXCertificateStorePtr vxCreateStoreCollection(VXSession*)
{
    return vxMake<EmptyStore>();
}

VXCertificateStorePtr vxCreateDatabaseStore(VXSession*, VXUINT32)
{
    return vxMake<EmptyStore>();
}

VXCertificateStorePtr vxCreateKeyRingStore(VXSession*, VXStream*)
{
    return vxMake<EmptyStore>();
}

VXCertificateStorePtr vxCreateCertificate(VXSession*, VXBytes, VXBytes, VXCSTR)
{
    return vxMake<EmptyStore>();
}

VXCertificatePtr vxCreateCertificateOpenSSL(VXSession*, VXBytes, VXCSTR)
{
    return {};
}

VXPtr<VXObject> vxCreateTrustStore(const VXCertificateStore*, const VXCertificateStore*)
{
    return {};
}

VXCertificateLdapPtr vxCreateCertificateLdap(VXSession*)
{
    return {};
}

HttpResponse vxHttpRequest(VXSession*, const HttpRequest&)
{
    return {};
}
