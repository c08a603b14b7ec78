#include "SecurityFixture.h"

#include <Arcavel/VXArchiveFactory.h>
#include <Arcavel/VXDelayArchive.h>

#include <cstdlib>

SecurityFixture::SecurityFixture()
{
    for (const char* store : {"MY_CERTIFICATES", "ADDRESS_BOOK_CERTIFICATES", "CA_CERTIFICATES", "ROOT_CERTIFICATES"})
        setenv(store, folder.path("certificates.db").c_str(), 1);
    become({});
}

VXCertificatePtr SecurityFixture::issue(const std::string& name, const TestAuthority::Request& request)
{
    if (!m_authority) {
        m_authority.emplace(folder, "ca");
        const auto root = vxCreateCertificateFromFile(session, folder.widePath("ca.pem"))->getCertificates().front();
        session->createStore(VX_STORE_DATABASE | VX_STORE_ROOT, nullptr)->add(root);
    }
    m_authority->issue(name, request);
    return vxCreateCertificateFromFile(session, folder.widePath(name + ".pem"), folder.widePath(name + ".key"))
        ->getCertificates()
        .front();
}

VXCertificateStorePtr SecurityFixture::storeOf(const VXCertificateList& certificates)
{
    const auto store = vxCreateCertificateStore(session, VX_STORE_MEMORY);
    for (const VXCertificatePtr& certificate : certificates)
        store->add(certificate);
    return store;
}

void SecurityFixture::become(const VXCertificateList& owners)
{
    newContext();
    context->setObject(VX_OBJECT_MY_STORE, storeOf(owners));
}

void SecurityFixture::signWith(VXCertificate* signer, VXUINT16 hashAlg)
{
    archiveOptions->clearSignatureList();
    archiveOptions->addSignature(signer, hashAlg, nullptr, 0);
    archiveOptions->setAuthMethod(VX_AUTH_SIGN_DIRECTORY | VX_AUTH_SIGN_ALL);
}

std::string SecurityFixture::write()
{
    folder.run("rm -rf a.zip in");
    for (const auto& [name, data] : files)
        folder.write("in/" + name, data);

    const auto archive = vxOpenDelayFile(session, context, nullptr, VX_ARCHIVE_TYPE_ZIP, archiveOptions);
    for (const auto& [name, data] : files)
        archive->addFile(context, folder.widePath("in/" + name), nullptr, VXString(name), itemOptions, nullptr, 0);
    archive->save(context, folder.widePath("a.zip"), nullptr, archiveOptions, nullptr, VX_ITEM_SORT_NONE);
    return folder.read("a.zip");
}

bool SecurityFixture::isIntact(VXExtractArchive* archive)
{
    return extractAll(archive) == files && failures.empty();
}
