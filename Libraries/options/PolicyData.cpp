/*
 * Keeps a policy in memory and moves it between its signed archive, its XML text and its fields.
 * Loading opens the archive, has PolicySigners verify it, parses the text and hands the "policy"
 * element to the field table and the option set; saving takes the reverse way and signs the
 * result. The parsed document stays in m_document, and each save or blob request writes the
 * current values into it first. The contingency keys, signer and comment live outside that XML and
 * are set separately.
 */
#include "options/PolicyData.h"

#include "options/CLIOptionData.h"
#include "options/FieldTable.h"
#include "options/GUIOptionData.h"
#include "options/PolicySigners.h"
#include "options/RegularFile.h"

#include <Arcavel/VXArchiveFactory.h>
#include <Arcavel/VXArchiveOptions.h>
#include <Arcavel/VXCreateArchive.h>
#include <Arcavel/VXFileSystem.h>
#include <Arcavel/VXItemOptions.h>
#include <Arcavel/VXStreamFactory.h>

#include <new>

namespace {

constexpr const char* kPolicyElement = "policy";
constexpr VXCHAR kPolicyText[] = L"policy.xml";
constexpr VXCHAR kContingencyKeys[] = L"contingency_keys.p7b";

constexpr VXUINT32 kDefaultContingencyFlags = VX_CONTINGENCY_CHECK_STRICT;
constexpr VXUINT32 kDefaultStrictFlags = VX_STRICT_ALL;
constexpr VXUINT32 kDefaultCrlFlags = 2;
constexpr VXUINT32 kDefaultLogDays = 15;

/// The high four bits of a blob's flags choose what it holds; the others are the flags of `saveXML`.
constexpr VXUINT32 kBlobKindMask = 0xF0000000;
// Both kinds give the same document in blobDocument; any other nonzero kind gives none.
constexpr VXUINT32 kBlobOptionsFile = 0x10000000;
constexpr VXUINT32 kBlobOptionsFileToo = 0x20000000;

// Used for the signature of the archive's directory and for those of its items.
constexpr VXUINT16 kSignatureHash = VX_HASH_ALG_SHA256;

} // namespace

// Nested in PolicyData so that the table can name its private members. kWord exists because a
// pointer to member cannot point at one element of an array: the group is a template argument, and
// the accessors widen the word to 64 bits for reading and cut it back to 32 for writing.
struct PolicyData::Layout {
    template <VXUINT32 (PolicyData::*Words)[2], VXUINT32 Group>
    static constexpr Accessors kWord{
        [](const PolicyData& policy) -> VXUINT64 { return (policy.*Words)[Group]; },
        [](PolicyData& policy, VXUINT64 value) { (policy.*Words)[Group] = static_cast<VXUINT32>(value); }};

    // The mask of log_days has the width of the VXUINT16 that getLogKeepDays returns, although the
    // member is a wider number.
    static constexpr FieldTable kFields{
        FixedField{"version", "2.0"},
        Field("lock_flags", kWord<&PolicyData::m_locks, VX_LOCK_GROUP_MAIN>, codec::kHex),
        Field("lock_flags1", kWord<&PolicyData::m_locks, VX_LOCK_GROUP_EXTRA>, codec::kHex),
        Field("partial_lock_flags", kWord<&PolicyData::m_partialLocks, VX_LOCK_GROUP_MAIN>, codec::kHex),
        Field("partial_lock_flags1", kWord<&PolicyData::m_partialLocks, VX_LOCK_GROUP_EXTRA>, codec::kHex),
        Field("contingency_flags", &PolicyData::m_contingencyFlags, codec::kHex, kDefaultContingencyFlags),
        Field("strict_flags", &PolicyData::m_strictFlags, codec::kHex, kDefaultStrictFlags),
        Field("crl_flags", &PolicyData::m_crlFlags, codec::kHex, kDefaultCrlFlags),
        Field("log_enable", &PolicyData::m_logging, codec::kDecimal),
        Field("log_days", &PolicyData::m_logDays, codec::Number{.base = 10, .mask = 0xFFFF}, kDefaultLogDays),
        Field("log_folder", &PolicyData::m_logFolder, codec::kUtf8).removedWhenEmpty(),
    };
};

VXPtr<VXPolicyData> vxCreatePolicyData(VXSession* session, VX_OPTION_TYPE type)
{
    VX_RAISE_IF(!session, VX_E_INVALID_PARAMETER);
    return vxMake<PolicyData>(session, type);
}

// The empty document gives saveXML a place to write before anything has been loaded.
PolicyData::PolicyData(VXSession* session, VX_OPTION_TYPE type)
    : m_session(session), m_type(type), m_document(vxCreateXMLDocument(nullptr))
{
    // m_options holds the option set and m_sections is a plain pointer to the same object, so it
    // is valid only while m_options keeps that object. For other types both stay null, and the
    // methods below test for that.
    if (type == VX_OPTION_TYPE_CLI) {
        const VXPtr<CLIOptionData> options = CLIOptionData::create(session);
        m_options = options.get();
        m_sections = options.get();
    } else if (type == VX_OPTION_TYPE_GUI) {
        const VXPtr<GUIOptionData> options = GUIOptionData::create(session);
        m_options = options.get();
        m_sections = options.get();
    }
    // Comes last, because it resets the option set as well as the fields.
    reset();
}

// Answers for the policy and for its persistence, and passes every other id to the option set, so
// that a caller can ask a policy directly for the interfaces of its options. The cast matters:
// with two base classes, the address of the VXPersistMemory part may differ from that of the
// object.
void* PolicyData::getInterface(VXUINT32 id)
{
    switch (id) {
    case VX_IID_PERSIST_MEMORY:
        return static_cast<VXPersistMemory*>(this);
    case VX_IID_POLICY_DATA:
    case VX_IID_POLICY_DATA2:
    case VX_IID_POLICY_DATA3:
    case VX_IID_POLICY_DATA4:
        return VXPolicyData4::getInterface(id);
    default:
        return m_options ? m_options->getInterface(id) : nullptr;
    }
}

// Leaves the keys, signer, comment and document alone. loadFile stores the verified keys before
// loadXML calls this, so clearing them here would lose them.
void PolicyData::reset()
{
    Layout::kFields.reset(*this);
    if (m_options)
        m_options->reset();
}

// Raises instead of returning null, so callers use the store without a test.
VXCertificateStorePtr PolicyData::newStore() const
{
    VXCertificateStorePtr store = vxCreateCertificateStore(m_session, VX_STORE_MEMORY);
    VX_RAISE_IF(!store, VX_E_OUT_OF_MEMORY);
    return store;
}

// The certificates go into a fresh store, which replaces the former keys instead of adding to
// them. Null leaves the policy without keys.
void PolicyData::setContingencyKeyStore(VXCertificateStore* store)
{
    m_keys = nullptr;
    if (store) {
        m_keys = newStore();
        m_keys->append(store);
    }
}

void PolicyData::addContingencyKey(VXCertificate* certificate)
{
    VX_RAISE_IF(!certificate, VX_E_INVALID_PARAMETER);
    if (!m_keys)
        m_keys = newStore();
    m_keys->add(certificate, VX_STORE_ADD_ALWAYS);
}

// True even for a null `stat`. The data are those of the last archive that was opened or saved.
VXBOOL PolicyData::getStat(VXStat* stat) const
{
    if (stat)
        *stat = m_stat;
    return true;
}

VXPtr<VXCertificate> PolicyData::getSignature(VXUINT32 index) const
{
    return index == 0 ? m_signer : nullptr;
}

VXBOOL PolicyData::getLogFolder(VXString& folder) const
{
    // Filled in even when logging is off; the return value alone tells whether it is on.
    folder = m_logFolder;
    return m_logging != 0;
}

VXUINT32 PolicyData::load(VXCSTR path, VXUINT32 flags, VXCSTR signerFile)
{
    VX_RAISE_IF(!path, VX_E_INVALID_PARAMETER);
    // Signer and keys go first, so that a load that fails early does not show those of the
    // previous policy.
    m_signer = nullptr;
    m_keys = nullptr;
    VXUINT32 attributes = 0;
    if (!vxCreateFileSystem()->getFileAttributes(attributes, path))
        return VX_POLICY_NOT_FOUND;
    // A policy that cannot be read must be reported by the caller; it must never end the program.
    try {
        return loadFile(path, flags, signerFile);
    } catch (const std::bad_alloc&) {
        return VX_E_OUT_OF_MEMORY;
    } catch (const VXException& failure) {
        // Other library failures count as bad text, whichever step raised them.
        return failure.getStatus() == VX_E_OUT_OF_MEMORY ? VX_E_OUT_OF_MEMORY : VX_POLICY_BAD_TEXT;
    }
}

VXUINT32 PolicyData::loadFile(VXCSTR path, VXUINT32 flags, VXCSTR signerFile)
{
    const VXStreamPtr file = openRegularFile(path);
    if (!file)
        return VX_POLICY_NOT_AN_ARCHIVE;
    // Two tests are needed: the outer value is empty when the archive is damaged, and the inner
    // one is null when opening gave nothing.
    const auto archive =
        unlessDamaged([&] { return vxOpenArchiveStream(m_session, nullptr, file, VX_ARCHIVE_TYPE_ZIP, nullptr); });
    if (!archive || !*archive)
        return VX_POLICY_NOT_AN_ARCHIVE;
    // Taken before verification, so getStat describes a rejected policy too.
    vxCreateFileSystem()->getFileStat(m_stat, path);

    PolicySigners signers(m_session);
    // A null `signerFile` makes the lambda false and so ends in VX_POLICY_BAD_SIGNER_FILE: a
    // policy is not loaded without a list of signers.
    const auto signersLoaded = unlessDamaged([&] { return signerFile && signers.load(signerFile) == VX_S_OK; });
    if (!signersLoaded || !*signersLoaded)
        return VX_POLICY_BAD_SIGNER_FILE;

    PolicySigners::Contents contents;
    const VXUINT32 result = signers.verifyPolicy(*archive, contents);
    // Stored before the result is tested, so that the caller can still show who signed a rejected
    // policy. Their presence therefore says nothing about success; only the result does.
    m_signer = contents.signer;
    m_keys = contents.keys;
    m_comment = contents.comment;
    if (result != VX_S_OK)
        return result;

    const VXXMLElementPtr document = vxCreateXMLDocument(contents.text.chars());
    if (!document)
        return VX_POLICY_BAD_TEXT;
    // Replaced only once the new text has parsed; until then the former document stays.
    m_document = document;
    if (!loadXML(m_document, flags))
        return VX_POLICY_BAD_TEXT;
    // Must follow loadXML, which has just read the contingency flags that this check uses.
    return m_keys ? signers.checkContingencyKeys(m_keys, m_contingencyFlags) : VX_S_OK;
}

bool PolicyData::loadXML(const VXXMLElement* parent, VXUINT32 flags)
{
    VX_RAISE_IF(!parent, VX_E_INVALID_PARAMETER);
    flags |= VX_OPTIONS_POLICY;
    // Done before the search, so a parent without the element leaves the defaults and not the
    // former values.
    reset();
    const VXXMLElementPtr policy = parent->findElement(kPolicyElement);
    if (!policy)
        return false;
    Layout::kFields.load(*this, *policy, {.flags = flags});
    if (m_sections)
        m_sections->loadXML(policy, flags);
    return true;
}

void PolicyData::saveXML(VXXMLElement* parent, VXUINT32 flags) const
{
    VX_RAISE_IF(!parent, VX_E_INVALID_PARAMETER);
    const VXXMLElementPtr policy = parent->addElement(kPolicyElement, true);
    Layout::kFields.save(*this, *policy);
    if (m_sections)
        m_sections->saveXML(*policy, flags | VX_OPTIONS_POLICY);
}

VXUINT32 PolicyData::save(VXCSTR path, VXCertificate* signer, VXUINT32 flags)
{
    VX_RAISE_IF(!path || !signer, VX_E_INVALID_PARAMETER);
    const VXPtr<VXArchiveOptions> archiveOptions = vxCreateArchiveOptions(VX_ARCHIVE_TYPE_ZIP);
    archiveOptions->setAuthMethod(VX_AUTH_SIGN_DIRECTORY);
    archiveOptions->addSignature(signer, kSignatureHash, nullptr, 0);
    const VXPtr<VXItemOptions> itemOptions = vxCreateItemOptions(VX_ARCHIVE_TYPE_ZIP);
    itemOptions->setAuthMethod(VX_AUTH_SIGN_ITEM);
    itemOptions->addSignature(signer, kSignatureHash, nullptr, 0);

    // An archive that cannot be created is a failure of its own; what goes wrong later raises.
    const auto archive = unlessDamaged(
        [&] { return vxCreateArchiveFile(m_session, nullptr, path, VX_ARCHIVE_TYPE_ZIP, nullptr, archiveOptions); });
    if (!archive || !*archive)
        return VX_E_FAIL;

    // Both items share itemOptions, so each is signed, and a change to those options affects the
    // items added after it.
    const auto addBlob = [&](VXCSTR name, VXBuffer& blob, VXCSTR comment) {
        const VXStreamPtr source = vxCreateMemoryStream(blob.data(), blob.size());
        VXStat stat;
        stat.setName(name);
        stat.setSize(blob.size());
        if (comment && *comment)
            stat.setComment(comment);
        (*archive)->addItem(nullptr, stat, nullptr, source, itemOptions);
    };

    saveXML(m_document, flags);
    // The first call only measures, the second writes. Both need the same last argument, or the
    // size would not fit the text.
    if (const VXUINT32 size = m_document->save(nullptr, 0, 1); size != 0) {
        VXBuffer text;
        text.allocate(size);
        m_document->save(text.base(), text.size(), 1);
        addBlob(kPolicyText, text, m_comment);
    }
    if (m_keys && !m_keys->getCertificates().empty()) {
        VXBuffer keys = m_keys->saveToBuffer();
        if (!keys.isEmpty()) {
            // Changes the shared options, so the keys must be added after the policy text, which
            // would otherwise be stored uncompressed too.
            itemOptions->setCompressMethod(VX_COMPRESS_METHOD_STORE, 0, 0);
            addBlob(kContingencyKeys, keys, nullptr);
        }
    }
    (*archive)->save(nullptr);
    // Read again after saving, so that getStat describes the new file.
    vxCreateFileSystem()->getFileStat(m_stat, path);
    return VX_S_OK;
}

VXXMLElementPtr PolicyData::blobDocument(VXUINT32 flags) const
{
    const VXUINT32 kind = flags & kBlobKindMask;
    if (!m_document || (kind != 0 && kind != kBlobOptionsFile && kind != kBlobOptionsFileToo))
        return nullptr;
    // Writes the current values into m_document even though the method is const. The kind bits are
    // removed first: flags of 0x10000002 give kind 0x10000000 and pass 0x2 to saveXML.
    saveXML(m_document, flags & ~kBlobKindMask);
    if (kind == 0)
        return m_document;
    const VXXMLElementPtr document = vxCreateXMLDocument(nullptr);
    const VXXMLElementPtr root = document->addElement(OptionsDocument::kRootElement, false);
    // The sections move up from "policy" to the root of an options file, and the lock words and
    // other fields of the policy are not carried over by this loop. Nodes without a name are
    // skipped.
    if (const VXXMLElementPtr policy = m_document->findElement(kPolicyElement))
        for (const VXXMLElementPtr& section : policy->getElements())
            if (section->getName())
                root->append(section);
    return document;
}

// Builds the document just as save does, so the size holds for a save with the same flags and
// unchanged values. An unknown kind gives 0 in both.
VXUINT32 PolicyData::sizeMax(VXUINT32 flags) const
{
    const VXXMLElementPtr document = blobDocument(flags);
    return document ? document->save(nullptr, 0, 1) : 0;
}

VXUINT32 PolicyData::save(void* buffer, VXUINT32 size, VXUINT32 flags) const
{
    const VXXMLElementPtr document = blobDocument(flags);
    return document ? document->save(buffer, size, 1) : 0;
}

VXUINT32 PolicyData::load(const void*, VXUINT32, VXUINT32)
{
    return 0;
}
