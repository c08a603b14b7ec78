#include "options/SignProfileData.h"

#include "options/FieldTable.h"
#include "options/FlagBits.h"

#include <Arcavel/VXArchiveOptions.h>
#include <Arcavel/VXItemOptions.h>
#include <Arcavel/VXOptionData.h>

namespace {

using Profile = SignProfileData;

constexpr NAME_CODE kHashNames[] = {
    {"sha1", VX_HASH_ALG_SHA1},     {"sha256", VX_HASH_ALG_SHA256}, {"sha384", VX_HASH_ALG_SHA384},
    {"sha512", VX_HASH_ALG_SHA512}, {"md5", VX_HASH_ALG_MD5},
};

/// An address that someone wrote in the clear is ignored rather than descrambled into nonsense.
struct ScrambledAddress : codec::Scrambled {
    bool decode(const char* text, Value& value, const LoadContext& context) const
    {
        VXString address = fromUTF8(text);
        address.toLower();
        return !address.startsWith(L"http:") && !address.startsWith(L"https:") &&
               Scrambled::decode(text, value, context);
    }
};

constexpr FieldTable kFields{
    Field("methods", &Profile::methods, codec::kHex, Profile::kDefaultMethods),
    Field("hash", &Profile::hash, codec::Keyword{kHashNames}, Profile::kDefaultHash),
    Field("flags", &Profile::flags, codec::kHex),
    Field("strict_flags", &Profile::strictFlags, codec::kHex, VX_STRICT_ALL),
    Field("personal_filter_issuer", &Profile::filterIssuer, codec::kScrambled)
        .keptOnReset()
        .whenMissing(nullptr)
        .removedWhenEmpty(),
    Field("personal_filter_subject", &Profile::filterSubject, codec::kScrambled)
        .keptOnReset()
        .whenMissing(nullptr)
        .removedWhenEmpty(),
    Field("timestamp_url", &Profile::timestampURL, ScrambledAddress{codec::kScrambled}).removedWhenEmpty(),
};

} // namespace

SignProfileData::SignProfileData(bool openPGP)
    : signer(VX_SEARCH_MY, openPGP ? CertificateReference::Accepts::OpenPGP : CertificateReference::Accepts::X509)
{
    reset();
}

void SignProfileData::reset()
{
    kFields.reset(*this);
    signer.clear();
}

void SignProfileData::loadXML(const VXXMLElement& element)
{
    reset();
    kFields.load(*this, element);
    signer.loadXML(element, CertificateReference::Duplicates::FirstWins);
}

void SignProfileData::saveXML(VXXMLElement& element, VXUINT32 saveFlags) const
{
    kFields.save(*this, element);
    signer.saveXML(element, saveFlags);
}

bool SignProfileData::addSigner(CertificateSource& source, VXSignatureList& signatures)
{
    VXCertificate* const certificate = signer.get(source);
    if (certificate)
        signatures.addSignature(certificate, static_cast<VXUINT16>(hash), nullptr, 0);
    return certificate != nullptr;
}

void SignProfileData::initOptions(CertificateSource& source, VXArchiveOptions* archive, VXItemOptions* item,
                                  VXUINT32 initFlags)
{
    const bool timestamps = (methods & VX_AUTH_SIGN_ALL) && !timestampURL.isEmpty();
    const VXUINT16 authMethod = withBits(static_cast<VXUINT16>(methods), VX_AUTH_SIGN_ALL, timestamps);
    const auto sign = [&](auto& options, VXUINT16 ownMethod) {
        options.clearSignatureList();
        const bool wanted = (authMethod & ownMethod) || timestamps || (initFlags & VX_INIT_SIGN);
        options.setAuthMethod(wanted && addSigner(source, options) ? authMethod : 0);
    };

    if (archive)
        sign(*archive, VX_AUTH_SIGN_DIRECTORY);
    if (auto* timestamped = vx_qi<VXArchiveOptions2>(archive))
        timestamped->setTimestampURL(timestampURL.c_str());
    if (item)
        sign(*item, VX_AUTH_SIGN_ITEM);
}
