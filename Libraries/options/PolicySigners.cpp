/*
 * Reads trusted certificates and check flags from a text in the form of a registry export, then
 * judges a policy archive's signers against them. `load` must come first: until then the trusted
 * store is empty and `checkSigner` accepts nobody. `verifyPolicy` checks the signer of the
 * archive's directory, then extracts the contingency keys and the policy text and passes each item
 * to `checkItemSignatures`, which sends each signer through `checkSigner`. `checkContingencyKeys`
 * is a separate step that judges the extracted keys themselves. Revocation settings travel through
 * the shared session.
 */
#include "options/PolicySigners.h"
#include "options/RegularFile.h"

#include <Arcavel/VXContingencyKey.h>
#include <Arcavel/VXExtractArchive.h>
#include <Arcavel/VXSession.h>
#include <Arcavel/VXStreamFactory.h>
#include <Arcavel/VXZip.h>

#include <cstdlib>
#include <iterator>

namespace {

constexpr std::size_t kReadSize = 4096;
/// A few hundred certificates, far more than any list of trusted signers holds. A larger file is damaged, and is not
/// read further.
constexpr std::size_t kLargestSignerFile = 1 << 20;
// This line and the value names below are searched for exactly as written, including case and the
// lack of spaces.
constexpr char kSection[] = "[HKEY_LOCAL_MACHINE\\SOFTWARE\\TALMEX\\BREVIK80\\Policy]";
constexpr char kFlagsValue[] = "\"Flags\"=dword:";
constexpr char kStrictFlagsValue[] = "\"StrictCheckFlags\"=dword:";
constexpr char kCertificatesValue[] = "\"Certificates\"=hex:";

constexpr VXCHAR kPolicyText[] = L"policy.xml";
constexpr VXCHAR kContingencyKeys[] = L"contingency_keys.p7b";

/// The larger items would not fit the 32-bit sizes of the buffers that take them.
constexpr VXUINT64 kItemSizeLimit = 0xFFFFFFFF;

// The bit of a strict check's result that is answered as "expired"; other bits are answered as
// "invalid".
constexpr VXUINT32 kStrictExpired = 0x1;
constexpr VXUINT32 kIgnoredRevocationBits = VX_CERT_STATUS_REVOKED | VX_CERT_STATUS_REVOCATION_DOUBTS;

/// Reads a hexadecimal number at `position` and moves behind it; false when there is no digit.
bool readHex(const std::string& text, std::size_t& position, VXUINT32& value)
{
    const char* start = text.c_str() + position;
    char* end = nullptr;
    // Stops at the first character that is no hexadecimal digit: "00000003" before a line break
    // gives 3 and leaves `position` at the break.
    const unsigned long number = std::strtoul(start, &end, 16);
    if (end == start)
        return false;
    value = static_cast<VXUINT32>(number);
    position += static_cast<std::size_t>(end - start);
    return true;
}

/// The bytes of the exported value: two-digit hexadecimal numbers between commas, backslashes and line breaks.
bool decodeBytes(const std::string& text, std::size_t position, VXBuffer& out)
{
    // Two digits and a separator make three characters a byte, so 300 characters hold at most 100
    // bytes. The lines ahead of the value make up for the last byte, which has no comma.
    const std::size_t capacity = text.size() / 3;
    std::string bytes;
    while (position < text.size()) {
        const char character = text[position];
        if (character == '\0')
            break;
        if (character == '\r' || character == '\n' || character == ',' || character == '\\' || character == ' ') {
            ++position;
            continue;
        }
        const char* start = text.c_str() + position;
        char* end = nullptr;
        const unsigned long number = std::strtoul(start, &end, 16);
        // A single digit fails, and so does a character that starts no number, where `end` equals
        // `start`. The value must therefore be the last in the file: the quote that opens another
        // one would end up here.
        if (end - start < 2 || bytes.size() >= capacity)
            return false;
        bytes.push_back(static_cast<char>(number & 0xFF));
        position += static_cast<std::size_t>(end - start);
    }
    out = VXBuffer(VXBytes(reinterpret_cast<LPCBYTE>(bytes.data()), bytes.size()));
    return true;
}

// Refuses empty items too. The largest size let through is 0xFFFFFFFE, so the one extra byte that
// the policy text needs still fits in 32 bits.
bool isWithinLimit(const VXArchiveItem& item)
{
    return item.getSize() != 0 && item.getSize() < kItemSizeLimit;
}

/// Extracts a whole item, with its signatures verified over the bytes; false when fewer bytes come out.
bool extractWhole(VXExtractArchive& archive, VXArchiveItem& item, VXBuffer& out, VXUINT32 extra)
{
    // The cast loses nothing only because callers ask `isWithinLimit` first.
    const auto size = static_cast<VXUINT32>(item.getSize());
    out.allocate(size + extra, true);
    const VXStreamPtr stream = vxCreateMemoryStream(out.data(), size + extra);
    VX_RAISE_IF(!stream, VX_E_OUT_OF_MEMORY);
    // Compared with `size` alone, as the `extra` bytes are not part of the item. The checked
    // extraction also leaves the signature status that `checkItemSignatures` reads afterwards.
    return archive.extractToStream(nullptr, &item, stream, VX_EXTRACT_STREAM_CHECKED) == size;
}

VXCertificateStorePtr newMemoryStore(VXSession* session)
{
    VXCertificateStorePtr store = vxCreateCertificateStore(session, VX_STORE_MEMORY);
    VX_RAISE_IF(!store, VX_E_OUT_OF_MEMORY);
    return store;
}

} // namespace

PolicySigners::PolicySigners(VXSession* session) : m_session(session), m_trusted(newMemoryStore(session)) {}

// Each search starts behind the previous match, so the order is fixed: section, flags, strict
// flags, certificates. The outputs may already be changed when it returns false.
bool PolicySigners::parse(const std::string& text, VXUINT32& flags, VXUINT32& strictFlags, VXBuffer& certificates)
{
    std::size_t position = text.find(kSection);
    if (position == std::string::npos)
        return false;
    // `std::size` counts the closing NUL of the literal, hence the - 1 here and below.
    position = text.find(kFlagsValue, position + std::size(kSection) - 1);
    if (position == std::string::npos)
        return false;
    position += std::size(kFlagsValue) - 1;
    if (!readHex(text, position, flags))
        return false;
    // This value is optional; without it `strictFlags` keeps what the caller put in, which is
    // VX_STRICT_ALL for a fresh object.
    if (std::size_t strict = text.find(kStrictFlagsValue, position); strict != std::string::npos) {
        position = strict + std::size(kStrictFlagsValue) - 1;
        if (!readHex(text, position, strictFlags))
            return false;
    }
    position = text.find(kCertificatesValue, position);
    if (position == std::string::npos)
        return false;
    return decodeBytes(text, position + std::size(kCertificatesValue) - 1, certificates);
}

VXUINT32 PolicySigners::load(VXCSTR path)
{
    const VXStreamPtr file = openRegularFile(path);
    if (!file)
        return VX_E_FAIL;
    std::string text;
    char block[kReadSize];
    for (VXUINT32 count; (count = file->read(block, sizeof block)) > 0;) {
        text.append(block, count);
        // Tested after each block, so at most one block beyond the limit is ever held.
        if (text.size() > kLargestSignerFile)
            return VX_E_FAIL;
    }
    VXBuffer certificates;
    if (!parse(text, m_flags, m_strictFlags, certificates))
        return VX_E_FAIL;
    // A file with no certificates is still well formed: the load succeeds and no signer is
    // trusted.
    if (!certificates.isEmpty())
        m_trusted->load(certificates.base(), certificates.size(), 0);
    return VX_S_OK;
}

VXCertificatePtr PolicySigners::findTrusted(const VXCertificate* certificate) const
{
    // Issuer and serial number are only a claim: the trusted certificate must be the very one that signed.
    if (certificate)
        for (const VXCertificatePtr& trusted : m_trusted->getCertificates())
            if (trusted->isEqual(certificate))
                return trusted;
    return nullptr;
}

void PolicySigners::applyRevocationFlags() const
{
    // The two arguments split the mask between them: the bits that `m_crlFlags` holds, and the
    // rest. No bit outside the mask is named.
    m_session->setFlags(m_crlFlags & VX_SESSION_REVOCATION_MASK, ~m_crlFlags & VX_SESSION_REVOCATION_MASK);
}

VXUINT32 PolicySigners::statusOf(const VXCertificate& certificate, VXUINT32 checkFlags) const
{
    VXUINT32 status = certificate.check();
    // With both bits masked out, the callers' tests for a revoked certificate cannot succeed
    // unless the revocation check was asked for.
    if (!(checkFlags & kRevocationCheck))
        status &= ~kIgnoredRevocationBits;
    return status;
}

// The first failure decides, in the order trust, revocation, expiry, other defects. A missing
// certificate raises instead of giving a result.
VXUINT32 PolicySigners::checkSigner(const VXCertificate* certificate) const
{
    VX_RAISE_IF(!certificate, VX_E_INVALID_PARAMETER);
    const VXCertificatePtr trusted = findTrusted(certificate);
    if (!trusted)
        return VX_POLICY_SIGNER_NOT_TRUSTED;
    // With neither check asked for, being in the trusted store is enough.
    if (!(m_flags & (kStrictCheck | kRevocationCheck)))
        return VX_S_OK;
    // Must precede `statusOf`, so that the session has its revocation settings when the
    // certificate is checked.
    if (m_flags & kRevocationCheck)
        applyRevocationFlags();
    const VXUINT32 status = statusOf(*trusted, m_flags);
    if (status & VX_CERT_STATUS_REVOKED)
        return VX_POLICY_SIGNER_REVOKED;
    if (m_flags & kStrictCheck) {
        const VXUINT32 result =
            vxCertificateStrictCheck(m_session, trusted, status, VX_KEY_USAGE_DIGITAL_SIGNATURE, m_strictFlags);
        // Expiry wins over other findings: a result of 0x5 is reported as expired, 0x4 as invalid.
        if (result & kStrictExpired)
            return VX_POLICY_SIGNER_EXPIRED;
        if (result)
            return VX_POLICY_SIGNER_INVALID;
    }
    return VX_S_OK;
}

// An item needs at least one signature, and one that fails is enough to refuse the item, however
// many others pass.
VXUINT32 PolicySigners::checkItemSignatures(VXArchiveItem* item) const
{
    const auto* signatures = vx_qi<VXSignatureList>(item);
    if (!signatures || signatures->getSignatureCount() == 0)
        return VX_POLICY_BAD_SIGNATURE;
    for (VXUINT32 index = 0; index < signatures->getSignatureCount(); ++index) {
        VXUINT16 status = 0;
        const VXCertificatePtr signer = signatures->getSignature(index, nullptr, &status);
        // The bit is set only by the extraction just made, when the signature matched the bytes that came out.
        if (!signer || !(status & VX_ITEM_SIGNATURE_VERIFIED))
            return VX_POLICY_BAD_SIGNATURE;
        if (const VXUINT32 result = checkSigner(signer))
            return result;
    }
    return VX_S_OK;
}

VXUINT32 PolicySigners::verifyPolicy(VXExtractArchive* archive, Contents& contents) const
{
    const auto* zip = vx_qi<VXZipExtractArchive>(archive);
    if (!zip)
        return VX_POLICY_NOT_AN_ARCHIVE;
    VXCertificate* signer = nullptr;
    if (!(zip->getAuthMethod() & VX_AUTH_SIGN_DIRECTORY) || !zip->getVXDSInfo(&signer) || !signer)
        return VX_POLICY_BAD_SIGNATURE;
    if (const VXUINT32 result = checkSigner(signer))
        return result;
    // Cannot be empty here, since `checkSigner` has just found the same certificate.
    contents.signer = findTrusted(signer);

    // The keys are optional, but an item that is present and damaged or badly signed fails the
    // whole policy.
    if (VXArchiveItem* keys = archive->findItem(kContingencyKeys, VX_ITEM_FLAG_NON_FOLDER)) {
        VXBuffer bytes;
        // Empty when the engine raised, false when the size is refused or too few bytes came out;
        // both count as damaged.
        const auto extracted =
            unlessDamaged([&] { return isWithinLimit(*keys) && extractWhole(*archive, *keys, bytes, 0); });
        if (!extracted || !*extracted)
            return VX_POLICY_BAD_CONTINGENCY_KEYS;
        // Only keys whose signatures have verified are taken apart.
        if (const VXUINT32 result = checkItemSignatures(keys))
            return result;
        // A store of their own keeps these keys out of `m_trusted`, where they would count as
        // policy signers.
        contents.keys = newMemoryStore(m_session);
        if (!unlessDamaged([&] { return contents.keys->load(bytes.base(), bytes.size(), 0); }))
            return VX_POLICY_BAD_CONTINGENCY_KEYS;
        // Turned into an empty pointer so that "no keys" has a single form for the caller.
        if (contents.keys->getCertificates().empty())
            contents.keys = nullptr;
    }

    VXArchiveItem* text = archive->findItem(kPolicyText, VX_ITEM_FLAG_NON_FOLDER);
    // A missing item is caught inside the step, so it gives the same result as a damaged one. The
    // extra byte is for the closing NUL.
    const auto extracted =
        unlessDamaged([&] { return text && isWithinLimit(*text) && extractWhole(*archive, *text, contents.text, 1); });
    if (!extracted || !*extracted)
        return VX_POLICY_BAD_TEXT;
    contents.comment = text->getComment() ? text->getComment() : L"";
    // The text and comment are filled in before this check, so they may be used only when the
    // result is VX_S_OK.
    return checkItemSignatures(text);
}

VXUINT32 PolicySigners::checkContingencyKeys(const VXCertificateStore* keys, VXUINT32 flags) const
{
    VX_RAISE_IF(!keys, VX_E_INVALID_PARAMETER);
    // Suitability is tested whatever the flags say; the remaining checks run only on request.
    if (!vxCertStoreEvaluateContingencyKey(m_session, keys))
        return VX_POLICY_KEY_UNSUITABLE;
    const VXUINT32 checks = flags & (VX_CONTINGENCY_CHECK_STRICT | VX_CONTINGENCY_CHECK_CRL);
    if (!checks)
        return VX_S_OK;
    if (checks & VX_CONTINGENCY_CHECK_CRL)
        applyRevocationFlags();
    for (const VXCertificatePtr& key : keys->getCertificates()) {
        // Translates the policy's flag into the one that `statusOf` knows.
        const VXUINT32 status = statusOf(*key, (checks & VX_CONTINGENCY_CHECK_CRL) ? VXUINT32{kRevocationCheck} : 0);
        if (status & VX_CERT_STATUS_REVOKED)
            return VX_POLICY_KEY_REVOKED;
        if (checks & VX_CONTINGENCY_CHECK_STRICT) {
            // Keys are checked for encrypting, not for signing, but under the same strict flags
            // from the signer file.
            const VXUINT32 result =
                vxCertificateStrictCheck(m_session, key, status, VX_KEY_USAGE_KEY_ENCIPHERMENT, m_strictFlags);
            if (result & kStrictExpired)
                return VX_POLICY_KEY_EXPIRED;
            if (result)
                return VX_POLICY_KEY_INVALID;
        }
    }
    return VX_S_OK;
}
