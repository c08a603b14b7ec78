/*
 * Exports a certificate with its private key as a password-protected PKCS #12 container, in DER or
 * PEM, to a buffer or a file. The file variant calls the buffer variant first and opens the file
 * only when that has succeeded, so a failed encoding leaves an existing file as it was. Helpers
 * throw, and the two public functions turn exceptions into status codes.
 */
#include "certs/KeyPassphrase.h"
#include "certs/x509/EncryptedKey.h"
#include "certs/x509/X509CertOpenSSL.h"
#include "core/ScopeExit.h"

#include <Arcavel/VXCertificateStore.h>
#include <Arcavel/VXFileException.h>
#include <Arcavel/VXFileStream.h>

#include <openssl/pem.h>
#include <openssl/pkcs12.h>

#include <sys/stat.h>
#include <unistd.h>

namespace {

EVP_PKEY_Auto exportableKey(VXSession* session, VXCertificate& certificate)
{
    // Whatever the reason for which the key cannot be had, the caller sees the one export error.
    try {
        return vxGetPrivateKeyHandle(session, certificate);
    } catch (const VXException&) {
        vxRaise(VX_E_CRYPTO_EXPORT_KEY, "the private key is not available");
    }
}

VXBuffer encodePKCS12(VXSession* session, VXCertificate& certificate, VXCSTR password)
{
    constexpr int kDefault = 0;
    X509* x509 = X509CertOpenSSL::handleOf(&certificate);
    // Only an X.509 certificate has a handle to export, so other types are refused here, before
    // the key is asked for.
    VX_RAISE_IF(!x509, VX_E_INVALID_PARAMETER);
    const EVP_PKEY_Auto key = exportableKey(session, certificate);
    const std::string name = vxNarrow(certificate.text(), VX_CP_UTF8);
    // No further certificates are passed, so the container holds this one without its issuers. The
    // zeros leave the algorithms to OpenSSL.
    const AutoClose<PKCS12, PKCS12_free> container(
        PKCS12_create(vxTerminated(vxPassphraseBytes(password)).chars(), name.c_str(), key.get(), x509, nullptr,
                      kDefault, kDefault, VX_KEY_PROTECTION_ITERATIONS, VX_KEY_PROTECTION_ITERATIONS, kDefault));
    VX_CHECK_OPENSSL(container.get(), VX_E_CRYPTO_ERROR);
    return vxEncodeDER(container.get(), i2d_PKCS12);
}

VXBuffer armour(const VXBuffer& der)
{
    const auto sink = vxOwn<BIO_Auto>(BIO_new(BIO_s_mem()));
    VX_CHECK_OPENSSL(PEM_write_bio(sink.get(), "PKCS12", "", der.data(), der.size()), VX_E_OUT_OF_MEMORY);
    char* text = nullptr;
    // `text` points into the sink's own memory, which goes when the sink does, so the result must
    // be a copy.
    const long size = BIO_get_mem_data(sink.get(), &text);
    return VXBuffer(vxBytes(text, size));
}

void writePrivateFile(VXCSTR fileName, const VXBuffer& content)
{
    const VXStreamPtr file =
        vxCreateFileStream(fileName, VX_OPEN_FOR_WRITE, VX_SHARE_NONE, VX_CREATE_ALWAYS | VX_CREATE_PRIVATE);
    const std::string path = vxNarrow(fileName);
    struct stat status {};
    // A device or pipe may be named as the target; it must be neither deleted on failure nor given
    // another mode.
    const bool regular = stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode);
    // Removes a half-written file when a later step throws. It is dismissed only after close(), so
    // that an error while closing also removes the file. The mode is tightened before the first
    // byte is written, so the key does not go into a file still open to group or others.
    ScopeExit discard([&] {
        if (regular)
            unlink(path.c_str());
    });
    // A file that was there before has kept its mode.
    if (regular && (status.st_mode & (S_IRWXG | S_IRWXO)) && chmod(path.c_str(), S_IRUSR | S_IWUSR) != 0)
        vxRaiseSystemError(fileName, errno);
    file->write(content.data(), content.size());
    file->close();
    discard.dismiss();
}

} // namespace

VXUINT32 vxExportCertificatePKCS12(VXSession* session, VXCertificate* certificate, VXBuffer& out, VXCSTR password,
                                   VXUINT32 flags)
{
    if (!session || !certificate)
        return VX_E_INVALID_PARAMETER;
    try {
        const VXBuffer der = encodePKCS12(session, *certificate, password);
        // `out` is assigned last, so it keeps its former content when the encoding fails.
        out = flags & VX_EXPORT_PEM ? armour(der) : der;
        return VX_S_OK;
    } catch (...) {
        return vxCurrentExceptionStatus();
    }
}

VXUINT32 vxExportCertificatePKCS12(VXSession* session, VXCertificate* certificate, VXCSTR fileName, VXCSTR password,
                                   VXUINT32 flags)
{
    if (!fileName)
        return VX_E_INVALID_PARAMETER;
    VXSimpleSecureBuffer content;
    if (const VXUINT32 status = vxExportCertificatePKCS12(session, certificate, content, password, flags);
        status != VX_S_OK)
        return status;
    try {
        writePrivateFile(fileName, content);
        return VX_S_OK;
    } catch (...) {
        return vxCurrentExceptionStatus();
    }
}
