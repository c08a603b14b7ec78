/*
 * Writes certificates from a store to a file or to standard output, as a bare certificate, PKCS#12
 * or PKCS#7. exportCert checks that there is a target, then an Exporter opens the store and its
 * run picks the format from the options, the target's name and the presence of a private key. Most
 * formats end in writeOutput; only PKCS#12 to a named file is written by the library itself.
 * Progress messages go through announce, which is silent when the export goes to standard output.
 */
#include "VXCertTool/CertToolPass.h"
#include "VXCertTool/Commands.h"
#include "VXCertTool/Console.h"
#include "VXCertTool/Printers.h"
#include "VXCertTool/Store.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>

namespace certtool {

namespace {

/// Whether the text after the last dot, wherever that is, is one of `extensions`. A name without a dot fits them all.
bool hasExtension(const char* name, std::initializer_list<const char*> extensions)
{
    const char* dot = std::strrchr(name, '.');
    // For "out." the text after the dot is empty, so it fits an extension of "".
    return !dot || std::ranges::any_of(extensions, [dot](const char* text) { return strcasecmp(dot + 1, text) == 0; });
}

// Accepts "out.p12", "out.PFX", "out." and plain "out". "-" has no dot and would fit too, so it is
// ruled out first.
bool isPKCS12FileName(const char* name)
{
    return !isStandardStream(name) && hasExtension(name, {"", "p12", "pfx"});
}

// "-" has no dot and so counts as PEM: a certificate without a key goes to standard output as
// text.
bool isPEMFileName(const char* name)
{
    return hasExtension(name, {"pem"});
}

/// A file that could not be written completely does not stay.
bool writeOutput(const char* name, VXBytes data)
{
    FILE* file = isStandardStream(name) ? stdout : std::fopen(name, "we");
    if (!file)
        return false;
    bool written = std::fwrite(data.data(), 1, data.size(), file) == data.size();
    // Standard output is flushed but stays open, since it belongs to the whole program.
    if (file == stdout)
        return std::fflush(file) == 0 && written;
    // Buffered data may fail to reach the file only at closing, so that result counts as well.
    written &= std::fclose(file) == 0;
    // Only a regular file is removed; a device or a pipe given as the target stays.
    if (std::error_code ignored; !written && std::filesystem::is_regular_file(name, ignored))
        std::remove(name);
    return written;
}

// Holds a reference to the options and a pointer into them, so both must outlive it. The target
// must not be null.
class Exporter {
public:
    Exporter(VXSession* session, const Options& options)
        : m_session(session), m_options(options), m_store(openStore(session, options.storeOrDefault())),
          m_target(options.exportTarget())
    {}

    // The order of the tests decides the format: -all, then -crl, then a private key, then the
    // bare certificate.
    bool run()
    {
        if (m_options.all) {
            announce(L"Exporting all certificates from %1!s! to %2!t! as PKCS#7\n", m_store.place(), m_target);
            return saveStorePKCS7(*m_store.certificates);
        }

        // No list at all ends in false without a message from here; an empty list is reported as
        // not found.
        const std::optional<VXCertificateList> selected = findCerts(m_session, m_options, m_store);
        if (selected && selected->empty())
            printNotFound(m_options, m_store);
        // Only the store's own object knows its private key.
        const VXCertificatePtr certificate =
            selected && !selected->empty() ? findStored(m_store, {selected->front()}) : nullptr;
        if (!certificate)
            return false;

        // Tested before the key and the name, so with -crl even "out.p12" receives PKCS#7.
        if (m_options.crl)
            return exportWithCrls(certificate);
        // A certificate with a key goes to "out.p12", "out" or "-" as PKCS#12, but to "out.cer"
        // alone, without its key.
        if (certificate->hasPrivateKey() && (isPKCS12FileName(m_target) || isStandardStream(m_target)))
            return exportWithKey(certificate);
        if (!isPKCS12FileName(m_target))
            return exportAlone(*certificate);
        printFormat(L"Will not export %1!t! to %2!t!, because there is no private key.\n", m_options.certFile,
                    m_target);
        return false;
    }

private:
    template <class... Arguments>
    void announce(VXCSTR format, const Arguments&... arguments) const
    {
        if (!m_options.exportsToStandardOutput())
            printFormat(format, arguments...);
    }

    void announceCertificate(const char* addition, const std::string& destination) const
    {
        announce(L"Exporting %1!t!%2!t! from %3!s! ", m_options.certFile, addition, m_store.place());
        announce(L"to %1!t!\n", destination.c_str());
    }

    bool exportAlone(const VXCertificate& certificate) const
    {
        announceCertificate("", m_target);
        const VXBuffer der = certificate.getEncoded();
        // PEM comes from -pemout or from the name, so "cert.pem" needs no option.
        if (writeOutput(m_target, m_options.pem || isPEMFileName(m_target) ? encodePem("CERTIFICATE", der) : der))
            return true;
        printFormat(L"Couldn't create %1!t!\n", m_target);
        return false;
    }

    bool exportWithKey(VXCertificate* certificate) const
    {
        std::string file = m_target;
        // Completes the name: "out" and "out." both become "out.pfx".
        if (!isStandardStream(m_target) && hasExtension(m_target, {""}))
            file += file.ends_with('.') ? "pfx" : ".pfx";
        announceCertificate("", file + " as PKCS#12");

        const VXUINT32 status = writePKCS12(certificate, VXString(file));
        // A refused key gets two messages, this one and the general one below.
        if (status == VX_E_CRYPTO_EXPORT_KEY)
            printLine("Couldn't get access to the private key!");
        if (status != VX_S_OK)
            printLine("Failed to export certificate and private key!");
        return status == VX_S_OK;
    }

    // `file` is the completed name, used in asking for the passphrase and as the output, while
    // m_target still tells whether that is standard output.
    VXUINT32 writePKCS12(VXCertificate* certificate, VXCSTR file) const
    {
        const std::optional<VXSimpleSecureBuffer> typed =
            vxGetPass(m_options, file, VX_PASSWORD_SUBJECT_FILE | VX_PASSWORD_FOR_ENCRYPT);
        // A key that nobody chose a passphrase for is not written under an empty one.
        if (!typed)
            return VX_E_CANCEL;
        VXSimpleSecureString passphrase;
        passphrase.append(typed->chars());
        const VXUINT32 flags = m_options.pem ? VX_EXPORT_PEM : 0;
        if (!isStandardStream(m_target))
            return vxExportCertificatePKCS12(m_session, certificate, file, passphrase.c_str(), flags);

        // For standard output the export is first built in memory, then written in one go.
        VXSimpleSecureBuffer data;
        const VXUINT32 status = vxExportCertificatePKCS12(m_session, certificate, data, passphrase.c_str(), flags);
        // A failed export keeps its own status and writes nothing; a failed write after a good
        // export becomes VX_E_FILE_CANNOT_WRITE.
        return status != VX_S_OK || writeOutput(m_target, data) ? status : VX_E_FILE_CANNOT_WRITE;
    }

    // Collects the certificate and its CRLs in a temporary store in memory, which is then saved
    // like a whole store.
    bool exportWithCrls(VXCertificate* certificate) const
    {
        const VXCertificateStorePtr bundle = vxCreateCertificateStore(m_session, VX_STORE_MEMORY);
        bundle->add(certificate);
        const std::vector<VXCRLPtr> crls = crlsOf(m_store.certificates, certificate);
        for (const VXCRLPtr& crl : crls)
            vx_qi<VXCertificateStoreUpdate>(bundle)->addCRL(crl);
        announceCertificate(crls.empty() ? "" : " and its CRL", m_target + std::string(" as PKCS#7"));
        return saveStorePKCS7(*bundle);
    }

    // Here only -pemout gives PEM; a target named "out.pem" does not. An empty encoding counts as
    // failure, and no file is created for it.
    bool saveStorePKCS7(const VXCertificateStore& store) const
    {
        const VXBuffer der = store.saveToBuffer();
        if (!der.isEmpty() && writeOutput(m_target, m_options.pem ? encodePem("PKCS7", der) : der))
            return true;
        printLine("Failed to save store!");
        return false;
    }

    VXSession* const m_session;
    const Options& m_options;
    const Store m_store;
    const char* const m_target;
};

} // namespace

bool exportCert(VXSession* session, const Options& options)
{
    // "-export name" and "-export -all" lack the output file, plain "-export" lacks the
    // certificate too. usage throws, so an Exporter never gets a null target.
    if (!options.exportTarget()) {
        printLine(options.all || options.certFile
                      ? "You must specify the name of the file where your certificates will be exported!"
                      : "You must specify a certificate to export, or specify -all!");
        usage(kMissingArgument);
    }
    return Exporter(session, options).run();
}

} // namespace certtool
