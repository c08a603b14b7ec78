/*
 * Checks how options keep, find again and choose the user's own certificates. The fixture hands
 * CommonOptionData a TestSearch, and add() puts certificates into the list which that search
 * walks. Saved options hold just a certificate's issuer and serial number, so after a load the
 * object has to be found again through findByID. The default choice is tested on the same list,
 * where the order of the add() calls decides between candidates.
 */
#include "OptionsTesting.h"
#include "options/CommonOptionData.h"
#include "options/DefaultCertificates.h"

namespace {

/// A certificate that is just the answers a test gives it. Its name is also its serial number.
struct TestCertificate final : VXCertificate {
    explicit TestCertificate(std::string certificateName) : name(std::move(certificateName)) {}

    VXUINT32 getType() const override { return type; }
    VXBOOL hasPrivateKey() const override { return privateKey; }
    // Gives the set status whatever the date and store, so a test sees whether the rules asked for
    // it and heeded it.
    VXUINT32 checkEx(const VXDate*, const VXCertificateStore*) const override { return status; }
    VXBOOL isEqual(const VXCertificate* other) const override { return other == this; }
    VXBOOL getText(VXString& out, VXUINT32 selector) const override
    {
        // Any selector but the subject gets "Issuer", in this spelling; the rules below that ask
        // for "ISSUER" rely on not matching it.
        out = selector == VX_CERT_SUBJECT ? subject : L"Issuer";
        return true;
    }
    VXBOOL getBlob(VXBuffer& out, VXUINT32 selector) const override
    {
        // The issuer is the same throughout, so the name alone tells two certificates apart. Names
        // in one search must differ, or findByID returns the first.
        out = VXBuffer(bytesOf(selector == VX_CERT_SERIAL ? name : "issuer"));
        return selector == VX_CERT_SERIAL || selector == VX_CERT_ISSUER;
    }

    VXUINT32 getFlags() const override { return 0; }
    VXBOOL getDate(VXDate&, VXUINT32) const override { return false; }
    VXBOOL hasName(VXCSTR) const override { return false; }
    VXUINT32 getHashMapId() const override { return 0; }
    VXCertificatePtr getIssuer() const override { return {}; }
    VXBOOL isEncryptionKey() const override { return true; }
    VXBOOL isSigningKey() const override { return true; }
    void clearPrivateKey() override { privateKey = false; }
    // There is no key behind privateKey, so code that needs the real one ends in an exception.
    VXKeyPair& getKeyPair() override { vxRaise(VX_E_GENERAL); }
    VXBuffer getEncoded() const override { return {}; }

    std::string name;
    VXUINT32 type = VX_CERT_TYPE_X509;
    bool privateKey = true;
    VXUINT32 status = 0;
    // Just a pointer: the text must outlive the certificate, as the literals used here do. Parts
    // of a name are separated by "\r\n".
    VXCSTR subject = L"CN=Someone";
};

struct TestSearch final : VXCertificateSearch {
    VXCertificatePtr findByID(VXBytes issuer, VXBytes serial, VXUINT32 mask) const override
    {
        // The mask is recorded but does not narrow the search, so tests check it by itself.
        lastMask = mask;
        for (const VXCertificatePtr& certificate : certificates) {
            if (certificate->getCertificateID() == CertificateID{VXBuffer(issuer), VXBuffer(serial)})
                return certificate;
        }
        return {};
    }
    void addStore(VXCertificateStore*) override {}
    void clearStoreList() override {}
    VXCertificatePtr findByPublicKeyHash(VXBytes, VXUINT32, VXUINT32) const override { return {}; }
    VXCertificateList findByName(VXCSTR, VXUINT32) const override { return {}; }

    VXCertificateList certificates;
    // Mutable because findByID is const. It holds the latest lookup's mask, so it has to be read
    // before the next one.
    mutable VXUINT32 lastMask = 0;
};

class OwnCertificates : public testing::Test {
protected:
    TestCertificate& add(const char* name, VXUINT32 type = VX_CERT_TYPE_X509)
    {
        const auto certificate = vxMake<TestCertificate>(name);
        certificate->type = type;
        // The list shares ownership, which keeps the returned reference valid while the
        // certificate stays listed.
        m_search->certificates.emplace_back(certificate);
        return *certificate;
    }

    void set(VXUINT32 id, VXCertificate& certificate) { m_common->setObject(id, &certificate); }
    std::string nameAt(VXUINT32 id) { return nameOf(objectOf<VXCertificate>(*m_common, id)); }
    static std::string nameOf(const VXCertificate* certificate)
    {
        return certificate ? stringOf(certificate->blob(VX_CERT_SERIAL).bytes()) : "none";
    }

    VXPtr<VXSession> m_session = vxCreateSession();
    VXPtr<TestSearch> m_search = vxMake<TestSearch>();
    // Has to follow the session and the search, since members are initialized in the order of
    // declaration and this one uses both.
    VXPtr<CommonOptionData> m_common = CommonOptionData::create(VX_OPTION_TYPE_CLI, m_session, m_search);
};

TEST_F(OwnCertificates, ProfilesKeepThoseOfTheirTypeAndFindThemAgain)
{
    VXCertificate& x509 = add("x509");
    VXCertificate& pgp = add("pgp", VX_CERT_TYPE_OPENPGP);
    set(VX_OPT_SIGN_CERTIFICATE, pgp);
    // An OpenPGP certificate is not kept as the ordinary signer, and at the end an X.509 one is
    // not kept as OpenPGP recipient. An ordinary recipient may be OpenPGP.
    EXPECT_EQ(nameAt(VX_OPT_SIGN_CERTIFICATE), "none");
    set(VX_OPT_SIGN_CERTIFICATE, x509);
    set(VX_OPT_RECIPIENT_CERTIFICATE, pgp);
    set(VX_OPT_PGP_SIGN_CERTIFICATE, pgp);
    set(VX_OPT_PGP_RECIPIENT_CERTIFICATE, x509);

    const auto document = vxCreateXMLDocument(nullptr);
    m_common->saveXML(*document, 0);
    // The reset drops the certificates themselves, so the names below can come only from the ids
    // in the document.
    m_common->reset();
    m_common->loadXML(*document, 0);
    EXPECT_EQ(nameAt(VX_OPT_SIGN_CERTIFICATE), "x509");
    // The mask changes between these checks although only nameAt() runs, so the lookup happens
    // when the object is asked for and not during loadXML.
    EXPECT_EQ(m_search->lastMask, VX_SEARCH_MY);
    EXPECT_EQ(nameAt(VX_OPT_RECIPIENT_CERTIFICATE), "pgp");
    EXPECT_EQ(m_search->lastMask, VX_SEARCH_MY | VX_SEARCH_ADDRESSBOOK);
    EXPECT_EQ(nameAt(VX_OPT_PGP_SIGN_CERTIFICATE), "pgp");
    EXPECT_EQ(nameAt(VX_OPT_PGP_RECIPIENT_CERTIFICATE), "none");
    EXPECT_EQ(document->findElement("sign_profile_list/sign_profile/cert_id")->toString(false),
              R"(<cert_id issuer="aXNzdWVy" serial="eDUwOQ=="/>)");

    // The document still holds the ids of the first save, so a policy save must remove them and
    // not merely leave them unwritten.
    m_common->saveXML(*document, VX_OPTIONS_POLICY);
    EXPECT_EQ(document->toString(false).find("cert_id"), std::string::npos);
}

TEST_F(OwnCertificates, TheSignerReachesWhatTheMethodsName)
{
    struct Case {
        VXUINT32 methods;
        VXCSTR timestampURL;
        VXUINT16 archiveMethod;
        VXUINT16 itemMethod;
    };
    const auto archive = vxCreateArchiveOptions(VX_ARCHIVE_TYPE_ZIP);
    const auto item = vxCreateItemOptions(VX_ARCHIVE_TYPE_ZIP);
    // Asking for a signature without a certificate sets no method and leaves the option disabled.
    m_common->setInt32(VX_OPT_SIGN, 1);
    m_common->initOptions(archive, item, VX_INIT_CREATE);
    EXPECT_EQ(archive->getAuthMethod() | item->getAuthMethod(), 0);
    EXPECT_FALSE(m_common->isCreateOptionEnabled(VX_CREATE_OPTION_SIGN));

    set(VX_OPT_SIGN_CERTIFICATE, add("signer"));
    EXPECT_TRUE(m_common->isCreateOptionEnabled(VX_CREATE_OPTION_SIGN));
    // Method 0x8 needs a timestamp address: without one, 0xE shrinks to 0x6. Alone, 0x2 reaches
    // just the item and 0x4 just the archive. Both option objects are reused, so initOptions also
    // has to clear what the case before left: the archive goes from 0x6 to 0.
    for (const Case& each : {Case{0x8, L"http://tsa", 0x8, 0x8},
                             {0xE, nullptr, 0x6, 0x6},
                             {0x2, nullptr, 0, 0x2},
                             {0x4, nullptr, 0x4, 0}}) {
        m_common->setInt32(VX_OPT_SIGN_METHODS, each.methods);
        m_common->setString(VX_OPT_TIMESTAMP_URL, each.timestampURL);
        m_common->initOptions(archive, item, VX_INIT_CREATE);
        EXPECT_EQ(archive->getAuthMethod(), each.archiveMethod) << each.methods;
        // The comparison yields 0 or 1, so repeated calls must not pile up signatures.
        EXPECT_EQ(archive->getSignatureCount(), each.archiveMethod != 0) << each.methods;
        EXPECT_EQ(item->getAuthMethod(), each.itemMethod) << each.methods;
        EXPECT_EQ(item->getSignatureCount(), each.itemMethod != 0) << each.methods;
        EXPECT_EQ(vxView(vx_qi<VXArchiveOptions2>(archive)->getTimestampURL()), vxView(each.timestampURL));
    }
}

TEST_F(OwnCertificates, TheDefaultIsTheFirstThatTheRulesApprove)
{
    // The order matters, because the first approved certificate wins. All but the last have
    // something that one of the rules below can reject.
    add("keyless").privateKey = false;
    add("pgp", VX_CERT_TYPE_OPENPGP);
    add("expired").status = VX_CERT_STATUS_EXPIRED;
    add("revoked").status = VX_CERT_STATUS_REVOKED;
    add("sales").subject = L"CN=Someone\r\nOU=Sales";

    CertificateSource source(m_session, m_search);
    const auto choice = [&](const CertificateRules& rules, VXUINT32 usage = VX_KEY_USAGE_DIGITAL_SIGNATURE) {
        return nameOf(DefaultCertificates(source, rules, usage).getDefaultCertificate(m_search->certificates));
    };
    constexpr VXUINT32 kStrict = CertificateRules::kStrict;
    EXPECT_EQ(choice({0, VX_STRICT_ALL, {}, {}}, VX_KEY_USAGE_KEY_ENCIPHERMENT), "pgp");
    // For signing, the keyless, OpenPGP and expired ones are passed over. The revoked one is taken
    // because nobody asked for a revocation check; the next case does and gets "sales".
    EXPECT_EQ(choice({0, VX_STRICT_ALL, {}, {}}), "revoked");
    EXPECT_EQ(choice({CertificateRules::kCheckRevocation, VX_STRICT_ALL, {}, {}}), "sales");
    EXPECT_EQ(choice({kStrict, VX_STRICT_KEY_USAGE, {}, {}}), "expired");
    EXPECT_EQ(choice({kStrict, VX_STRICT_ALL, L"Issuer", L"Sales"}), "sales");
    EXPECT_EQ(choice({kStrict, VX_STRICT_ALL, L"ISSUER", {}}), "none");
    // No certificate has this issuer. With kStrict that gives none, as above; without it the first
    // X.509 certificate with a key is returned, even though it has expired.
    EXPECT_EQ(choice({0, VX_STRICT_ALL, L"ISSUER", {}}), "expired");

    const CertificateRules rules{kStrict, VX_STRICT_ALL, L"ISSUER", {}};
    // The same issuer rule does not keep the OpenPGP choice from finding its certificate.
    EXPECT_EQ(nameOf(DefaultCertificates(source, rules, 0).getDefaultCertificatePGP(m_search->certificates)), "pgp");
}

TEST_F(OwnCertificates, TheUnitFilterCannotBeFooled)
{
    // Each OU line is tried, so a second one can match. A shorter unit, "Sales", matches the
    // wanted "Sales Dept", but a longer or empty one does not. "OU=" inside another line is not a
    // unit, so text placed in a CN has no effect.
    const std::pair<VXCSTR, bool> subjects[] = {
        {L"OU=Other\r\nOU=Sales Dept", true}, {L"OU=Sales\r\nO=Firm", true},
        {L"OU=Sales Dept Europe", false},     {L"OU=\r\nO=Firm", false},
        {L"CN=x OU=Sales Dept", false},
    };
    TestCertificate& certificate = add("any");
    for (const auto& [subject, matches] : subjects) {
        certificate.subject = subject;
        EXPECT_EQ(vxMatchPersonalCertificate(&certificate, nullptr, L"Sales Dept"), matches) << vxNarrow(subject);
    }
}

} // namespace
