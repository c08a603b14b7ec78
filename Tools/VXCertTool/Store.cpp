#include "VXCertTool/Store.h"

#include "VXCertTool/Console.h"
#include "VXCertTool/Input.h"
#include "certs/WholeFile.h"
#include "certs/database/DatabaseSchema.h"

#include <Arcavel/VXFileStream.h>

#include <algorithm>
#include <cstdlib>
#include <string_view>
#include <sys/stat.h>

namespace certtool {

namespace {

/// Nothing when the file cannot be read.
std::optional<VXBuffer> readInput(const char* name)
{
    try {
        if (isStandardStream(name))
            return vxReadToEnd(*vxCreateFileStreamFromHandle(stdin, VX_FILE_STREAM_NO_CLOSE));
        return vxReadWholeFile(VXString(name));
    } catch (const VXException&) {
        return std::nullopt;
    }
}

bool isEmpty(const VXBuffer& data, const char* name)
{
    if (!data.isEmpty())
        return false;
    if (isStandardStream(name))
        printLine("Standard input is empty");
    else
        printFormat(L"The file %1!t! is empty\n", name);
    return true;
}

} // namespace

VXCertificateStorePtr readCertificateFile(VXSession* session, const char* file, const char* keyFile, bool* explained)
{
    const bool separateKey = keyFile && std::string_view(keyFile) != file;
    const std::optional<VXBuffer> data = readInput(file);
    const std::optional<VXBuffer> key = separateKey ? readInput(keyFile) : VXBuffer();
    if (!data || !key || isEmpty(*data, file) || (separateKey && isEmpty(*key, keyFile)))
        return nullptr;
    // The passphrase was asked for by this name.
    const char* label = keyFile ? keyFile : file;
    bool passphraseWrong = false;
    VXCertificateStorePtr content = vxCreateCertificate(session, *data, *key, VXString(label), &passphraseWrong);
    // What was tried in place of an answer that never came is no passphrase of the user's.
    if (passphraseWrong && wasQuestionUnanswered() && wasInputEndedAtTerminal())
        printFormat(L"No passphrase for %1!t! was given: the input ended at the question\n", label);
    else if (passphraseWrong && wasQuestionUnanswered())
        printFormat(L"No passphrase for %1!t! was given, and nobody was there to type it\n", label);
    else if (passphraseWrong)
        printFormat(L"The passphrase for %1!t! is wrong\n", label);
    // The certificates alone would be read: it is the key, of another certificate or none at all, that fits none.
    const bool keyUnfit = separateKey && !content && !passphraseWrong && vxCreateCertificate(session, *data);
    if (keyUnfit)
        printFormat(
            L"The key file %1!t! holds no private key of a certificate in %2!t!. Certificate was not added!\n\n",
            keyFile, file);
    if (explained)
        *explained = (passphraseWrong || keyUnfit) && !content;
    return content;
}

VXString Store::place() const
{
    return vxTextFormatted(nullptr, L"%1!t! in the database: %2!s!", name, fileName);
}

void setDatabaseEnvironment(const Options& options)
{
    if (!options.database)
        return;
    const auto named =
        std::ranges::find(kStoreKinds, std::string_view(options.store ? options.store : ""), &StoreKind::name);
    for (const StoreTables& tables : VX_DATABASE_STORES) {
        if (named == std::end(kStoreKinds) || named->kind == tables.kind)
            VX_RAISE_IF(setenv(tables.fileVariable, options.database, true) != 0, VX_E_OUT_OF_MEMORY);
    }
}

void checkDatabaseFile(const Options& options, bool mustExist)
{
    if (!options.database)
        return;
    struct stat status {};
    // An empty name would leave the stores with the default database.
    if (stat(options.database, &status) != 0 && (mustExist || *options.database == 0)) {
        printFormat(L"Could not stat database: %1!t!\n", options.database);
        throw Exit{kBadDatabase};
    }
    if (S_ISDIR(status.st_mode)) {
        printFormat(L"Database %1!t! must not be a directory\n", options.database);
        usage(kBadDatabase);
    }
}

Store openStore(VXSession* session, const char* name)
{
    const VXCertificateStorePtr store = vxCreateCertificateStore(session, VX_STORE_BY_NAME, VXString(name));
    const VXCSTR fileName = store ? vxGetFileNameUNIXDB(store) : nullptr;
    if (!fileName) {
        printFormat(store ? L"Failed to get store location!\n" : L"Failed to open store: %1!t!\n", name);
        throw Exit{kFailed};
    }
    return {name, fileName, store};
}

std::optional<VXCertificateList> findCerts(VXSession* session, const Options& options, const Store& store)
{
    VXCertificateList selected;
    if (vxAccess(options.certFile)) {
        bool explained = false;
        const VXCertificateStorePtr file = readCertificateFile(session, options.certFile, nullptr, &explained);
        if (!file) {
            // A file that its passphrase keeps shut is not to be blamed.
            if (!explained)
                printFormat(L"Couldn't find certificate in file: %1!t!\n", options.certFile);
            return std::nullopt;
        }
        selected = file->getCertificates();
    } else {
        selected = store.certificates->getCertificates();
        std::erase_if(selected, [name = VXString(options.certFile)](const VXCertificatePtr& certificate) {
            return certificate->text(VX_CERT_SUBJECT_NAME) != name && certificate->text(VX_CERT_COMMON_NAME) != name;
        });
    }
    std::erase_if(selected, [&](const VXCertificatePtr& certificate) {
        return !options.thumbprint.isEmpty() && certificate->blob(VX_CERT_THUMBPRINT) != options.thumbprint;
    });
    return selected;
}

VXCertificatePtr findStored(const Store& store, const VXCertificateList& selected)
{
    for (const VXCertificatePtr& certificate : selected) {
        if (VXCertificatePtr stored = vxFindCertificate(store.certificates, certificate))
            return stored;
    }
    return nullptr;
}

void printNotFound(const Options& options, const Store& store)
{
    printFormat(L"Couldn't find certificate %1!t! in store: %2!s!\n", options.certFile, store.place());
}

std::vector<VXCRLPtr> crlsOf(const VXCertificateStore* store, const VXCertificate* issuer)
{
    std::vector<VXCRLPtr> crls;
    const VXCRLIteratorPtr iterator = vx_qi<VXCertificateStoreUpdate>(store)->getCRL(issuer);
    while (VXCRLPtr crl = iterator->next())
        crls.push_back(std::move(crl));
    return crls;
}

} // namespace certtool
