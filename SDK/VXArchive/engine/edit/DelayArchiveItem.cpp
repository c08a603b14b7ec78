/*
 * Holds what an editable archive knows of one item before it is saved: its stat, the link that its
 * data come from, and its options for compressing, encrypting and signing. Many items may share
 * one options object, so changes go through ownOptions, which makes a copy first if the object is
 * shared. If the data come from an item of an open archive, that item's methods are kept unless
 * the options ask for new ones, and its signatures can be listed ahead of the pending ones. The
 * data link has to be set before the options, because setOptions looks for the source item through
 * it.
 */
#include "engine/edit/DelayArchiveItem.h"

#include "engine/link/DataLinkArchive.h"
#include "model/ItemPath.h"

#include <Arcavel/VXCertificate.h>
#include <Arcavel/VXCompressProfile.h>
#include <Arcavel/VXZip.h>

#include <algorithm>
#include <vector>

namespace {

struct Signer {
    VXPtr<VXCertificate> certificate;
    VXUINT16 hashAlg = 0;

    bool operator==(const Signer& other) const
    {
        // A signer without a certificate equals none, not even another one without.
        return hashAlg == other.hashAlg && certificate && other.certificate && certificate->isEqual(other.certificate);
    }
};

std::vector<Signer> signersOf(const VXSignatureList& list)
{
    std::vector<Signer> signers(list.getSignatureCount());
    for (VXUINT32 index = 0; index < signers.size(); ++index)
        signers[index].certificate = list.getSignature(index, &signers[index].hashAlg, nullptr);
    return signers;
}

/// As in "DeflateX": super fast, fast, normal or maximum.
VXCHAR deflateLevelLetter(VXUINT16 level)
{
    // Level 1 gives S, 2 gives F and 9 gives X; any other, such as 6, gives N.
    return level == 1 ? L'S' : level == 2 ? L'F' : level == 9 ? L'X' : L'N';
}

} // namespace

DelayArchiveItem::DelayArchiveItem(const VXStat& stat) : m_stat(stat) {}

DelayArchiveItem::~DelayArchiveItem() = default;

void DelayArchiveItem::setOriginalDataLink(DataLinkArchive* link)
{
    m_originalLink = link;
    m_link = link;
}

void DelayArchiveItem::setFileOptions(const VXItemOptions& options, const VXStat& file)
{
    // Replaces the general method of the profile, which setOptions has taken, by the one that the
    // profile chooses for this very file.
    if (const auto profile = options.getCompressProfile(); profile && !file.isFolder())
        ownOptions().setCompressMethod(profile->getCompressMethod(file));

    const VXUINT16 actions = options.getSaveActions();
    const bool moves = (actions & VX_SAVE_ACTION_DELETE) ||
                       ((actions & VX_SAVE_ACTION_DELETE_IF_ENCRYPTED) && (m_flags & VX_ITEM_FLAG_ENCRYPT));
    // The flag is cleared as well as set, so a mark from earlier options does not outlast a call
    // that no longer asks for it.
    setFlags(moves ? VX_ITEM_FLAG_DELETE_SOURCE : 0, VX_ITEM_FLAG_DELETE_SOURCE);
}

// Lets the item use the options of the previous one if they are the same, which saves an object
// for each further file. Options that a caller may still change through an interface are left
// alone.
void DelayArchiveItem::shareOptions(VXPtr<DelayItemOptions>& last)
{
    if (m_options->isHandedOut()) {
        // A caller that keeps the interface holds a reference of its own; one that only used it during a call
        // leaves the item the last holder.
        const VXINT32 cached = last == m_options ? 1 : 0;
        // addRef returns the raised count: one for this item, one for the call itself, and one
        // more if last holds the same object. With last elsewhere, a result of 2 means that nobody
        // else holds it and 3 that a caller does.
        const bool keptElsewhere = m_options->addRef() > 2 + cached;
        m_options->release();
        if (keptElsewhere)
            return;
        m_options->markHandedOut(false);
    }
    if (last && last != m_options && !last->isHandedOut() && last->sameAs(*m_options)) {
        // The mark makes ownOptions copy the object before either item changes it; without it a
        // change to one item would show in the other.
        last->markSharedByItems();
        m_options = last;
        return;
    }
    // These options differ from the last ones, or are the first, so they become what the next item
    // is compared with.
    last = m_options;
}

// Every change to the options has to go through here, while reading may use m_options directly. A
// reference from an earlier call may be out of date once m_options has been replaced.
DelayItemOptions& DelayArchiveItem::ownOptions()
{
    if (m_options->isSharedByItems())
        m_options = vxMake<DelayItemOptions>(*m_options);
    return *m_options;
}

void* DelayArchiveItem::getInterface(VXUINT32 id)
{
    switch (id) {
    case VX_IID_ITEM_OPTIONS:
        // The caller may change the options through the interface, so it gets an object that
        // belongs to this item alone. The mark keeps shareOptions from giving that object to other
        // items while it is held.
        ownOptions().markHandedOut(true);
        return m_options->getInterface(id);
    case VX_IID_DATA_LINK:
    case VX_IID_DATA_LINK2:
    case VX_IID_DATA_LINK_EX:
    case VX_IID_DATA_LINK_ARCHIVE:
    case VX_IID_DATA_LINK_FILE:
    case VX_IID_DATA_LINK_MONIKER:
        return m_link ? m_link->getInterface(id) : nullptr;
    default:
        return VXInterface::getInterface(id);
    }
}

VXArchiveRootFolder* DelayArchiveItem::getArchive() const
{
    return vxGetArchiveOf(m_parent);
}

VXUINT32 DelayArchiveItem::getFlags() const
{
    // These four flags are worked out from the current options each time, so stored bits are
    // dropped first and cannot contradict them. A folder shows none of the four.
    VXUINT32 flags =
        m_flags & ~(VX_ITEM_FLAG_COMPRESS | VX_ITEM_FLAG_ENCRYPT | VX_ITEM_FLAG_SIGNED | VX_ITEM_FLAG_TEXT);
    if (flags & VX_ITEM_FLAG_FOLDER)
        return flags;
    if (getCompressMethodID() != VX_COMPRESS_METHOD_STORE)
        flags |= VX_ITEM_FLAG_COMPRESS;
    if (getEncryptMethod(nullptr, nullptr) != VX_ENCRYPT_METHOD_NONE)
        flags |= VX_ITEM_FLAG_ENCRYPT;
    if (m_options->getAuthMethod() != 0)
        flags |= VX_ITEM_FLAG_SIGNED;
    if (m_options->getContentType() == VX_CONTENT_TEXT)
        flags |= VX_ITEM_FLAG_TEXT;
    return flags;
}

VXUINT32 DelayArchiveItem::getUsageMask() const
{
    VXUINT32 mask = VX_STAT_NAME | VX_STAT_ATTRIBUTES | VX_STAT_SIZE | VX_STAT_COMMENT;
    mask |= m_stat.getUsageMask() & VX_STAT_DATES;
    // How an item of an archive that is not open is stored is unknown.
    const bool unopened = m_link && m_link->getType() == VX_DATA_LINK_MONIKER;
    // If the item is to be compressed anew, the options settle the method, and it is known after
    // all. Encryption below follows the same rule.
    if (!unopened || (m_options->getOptionFlags() & VX_ITEM_OPTION_RECOMPRESS))
        mask |= VX_ITEM_USAGE_COMPRESS_METHOD;
    if (!unopened || (m_options->getOptionFlags() & VX_ITEM_OPTION_REENCRYPT))
        mask |= VX_ITEM_USAGE_ENCRYPT_METHOD;
    return mask;
}

bool DelayArchiveItem::getFullName(VXString& out, VXArchiveFolder* relativeTo, bool clear) const
{
    return vxGetItemPath(*this, out, relativeTo, clear);
}

// Saves holding the same name twice: the item gives up its own text and reads it from the written
// item, which it then keeps hold of. This is done only for Zip items whose name is equal to this
// one.
void DelayArchiveItem::shareName(VXArchiveItem* written)
{
    if (!written || written == this || !vx_qi<VXZipArchiveItem>(written))
        return;
    if (VXString::compare(written->getName(), getName()) != 0)
        return;
    m_nameOwner = written;
    m_stat.getName().empty();
}

void DelayArchiveItem::setName(VXCSTR name)
{
    // The text may be the one that the owner holds.
    m_stat.setName(name);
    m_nameOwner.release();
}

void DelayArchiveItem::getStat(VXStat& stat, VXUINT16 what, VXArchiveFolder* relativeTo) const
{
    stat = m_stat;
    // After shareName the name in m_stat is empty, so the copy has to be given the owner's.
    if (m_nameOwner)
        stat.getName() = m_nameOwner->getName();
    if (what & VX_ITEM_STAT_FULL_NAME)
        getFullName(stat.getName(), relativeTo, true);
}

VXDate DelayArchiveItem::getDate(VX_DATE_TYPE type) const
{
    VXDate date;
    m_stat.getDate(date, type);
    return date;
}

VXCSTR DelayArchiveItem::getCompressMethodName(VXString& out, VXUINT32) const
{
    const VXCompressMethod& method = m_options->getCompressMethod();
    out = method.getName();
    // Only the Deflate methods carry a letter for the level: Deflate at level 9 has an X added to
    // its name.
    if (method.getMethodID() == VX_COMPRESS_METHOD_DEFLATE || method.getMethodID() == VX_COMPRESS_METHOD_DEFLATE64)
        out += deflateLevelLetter(method.getLevel());
    return out.c_str();
}

VX_ENCRYPT_METHOD DelayArchiveItem::getEncryptMethod(VXUINT32* keyLength, VXUINT32* flags) const
{
    return m_options->getEncryptMethod(keyLength, flags);
}

VXCSTR DelayArchiveItem::getEncryptMethodName(VXString& out, VXUINT32) const
{
    VXUINT32 keyLength = 0;
    const VX_ENCRYPT_METHOD method = getEncryptMethod(&keyLength, nullptr);
    return vxGetCryptoMethodName(out, method, keyLength);
}

void DelayArchiveItem::setStat(const VXStat& stat, VXUINT16)
{
    // What was a link or a device may now be a plain file.
    if (stat.has(VX_STAT_ATTRIBUTES | VX_STAT_LINK_COUNT)) {
        // Reset before the copy, so that a stat which does describe a link or a device puts its
        // own values back.
        m_stat.setLinkName(nullptr);
        m_stat.setUsageMask(0, VX_STAT_DEVICE);
    }
    m_stat.copy(stat);
    if (stat.has(VX_STAT_NAME))
        m_nameOwner.release();
}

void DelayArchiveItem::setOptions(VXItemOptions* options)
{
    VX_RAISE_IF(!options, VX_E_INVALID_PARAMETER);
    constexpr VXUINT16 kAddsSigners = VX_ITEM_OPTION_RESIGN | VX_ITEM_OPTION_KEEP_SIGNATURES;
    // Both bits are needed: the source's signatures stay, and new ones are added to them.
    const bool addsSigners = (options->getOptionFlags() & kAddsSigners) == kAddsSigners;
    const bool keepsPendingSigners = addsSigners && (options->getAuthMethod() & VX_AUTH_SIGN_ITEM);
    // Collected before the options are overwritten below, and added again afterwards.
    const std::vector<Signer> pendingSigners = keepsPendingSigners ? signersOf(*m_options) : std::vector<Signer>();

    takeMethods(*options);
    ownOptions().setAuthMethod(options->getAuthMethod());
    ownOptions().setOptionFlags(options->getOptionFlags());
    ownOptions().setSaveActions(options->getSaveActions());
    // The caller may pass the item's own options, which need not be copied onto themselves.
    if (options != m_options)
        ownOptions().setItemOptions(options);

    for (const Signer& signer : pendingSigners)
        ownOptions().addSignature(signer.certificate, signer.hashAlg, nullptr, 0);
    // Comes last, as it reads the option flags set above and has to see the complete list of
    // pending signers.
    if (addsSigners)
        dropSignersOfSource();
}

void DelayArchiveItem::takeMethods(const VXItemOptions& options)
{
    const VXArchiveItem* source = sourceItem();
    VXUINT32 keyLength = 0;
    VXUINT32 flags = 0;
    // A source item keeps its encryption, key length included, unless the options ask for a new
    // one. Without a source item the options always decide.
    const VX_ENCRYPT_METHOD encryption = source && !(options.getOptionFlags() & VX_ITEM_OPTION_REENCRYPT)
                                             ? source->getEncryptMethod(&keyLength, &flags)
                                             : options.getEncryptMethod(&keyLength, &flags);
    setEncryptMethod(encryption, keyLength, flags);

    // The same rule for compression, with a flag of its own, so an item can be encrypted anew and
    // keep its compression method.
    if (source && !(options.getOptionFlags() & VX_ITEM_OPTION_RECOMPRESS))
        setCompressMethodID(source->getCompressMethodID());
    else if (const auto profile = options.getCompressProfile())
        ownOptions().setCompressMethod(profile->getCompressMethod());
    else
        ownOptions().setCompressMethod(options.getCompressMethod());
}

// A signer who has already signed the source item, with the same certificate and hash algorithm,
// is taken off the pending list, so that the item does not list that signer twice.
void DelayArchiveItem::dropSignersOfSource()
{
    const VXSignatureList* kept = keptSignatures();
    if (!kept)
        return;
    const std::vector<Signer> present = signersOf(*kept);
    const std::vector<Signer> wanted = signersOf(*m_options);
    // Runs from the end, since removing an entry shifts those behind it: with three signers the
    // order is 2, 1, 0, and the indexes still to come stay right.
    for (auto index = static_cast<VXUINT32>(wanted.size()); index-- > 0;) {
        if (std::find(present.begin(), present.end(), wanted[index]) != present.end())
            ownOptions().removeSignature(index);
    }
}

void DelayArchiveItem::setEncryptMethod(VX_ENCRYPT_METHOD method, VXUINT32 keyLength, VXUINT32 flags)
{
    ownOptions().setEncryptMethod(method, keyLength, flags);
}

VXUINT32 DelayArchiveItem::addSignature(VXCertificate* certificate, VXUINT16 hashAlg, const VXBYTE* hash,
                                        VXUINT32 hashSize)
{
    // Kept signatures are numbered first and pending ones after them, so the result is moved up by
    // the number of kept ones.
    return keptSignatureCount() + ownOptions().addSignature(certificate, hashAlg, hash, hashSize);
}

VXUINT32 DelayArchiveItem::getSignatureCount() const
{
    return keptSignatureCount() + m_options->getSignatureCount();
}

VXPtr<VXCertificate> DelayArchiveItem::getSignature(VXUINT32 index, VXUINT16* hashAlg, VXUINT16* status) const
{
    const VXUINT32 kept = keptSignatureCount();
    // With two kept signatures, index 1 is the second kept one and index 3 is number 1 of the
    // pending ones.
    return index < kept ? keptSignatures()->getSignature(index, hashAlg, status)
                        : m_options->getSignature(index - kept, hashAlg, status);
}

void DelayArchiveItem::removeSignature(VXUINT32 index)
{
    // This removes the signature from the list of the source item itself, not from a copy, and
    // later indexes move down by one.
    if (const VXUINT32 kept = keptSignatureCount(); index < kept)
        keptSignatures()->removeSignature(index);
    else
        ownOptions().removeSignature(index - kept);
}

void DelayArchiveItem::clearSignatureList()
{
    // Clears the source item's list too, but only while the options keep its signatures; otherwise
    // that list is not touched.
    if (VXSignatureList* kept = keptSignatures())
        kept->clearSignatureList();
    ownOptions().clearSignatureList();
}

/// The item of an open archive that the data come from, if they do.
VXArchiveItem* DelayArchiveItem::sourceItem() const
{
    const auto* link = vx_qi<DataLinkArchive>(m_link);
    return link ? link->getItem() : nullptr;
}

VXSignatureList* DelayArchiveItem::keptSignatures() const
{
    const bool keeps = (m_options->getOptionFlags() & VX_ITEM_OPTION_KEEP_SIGNATURES) != 0;
    // Null if the options do not keep signatures, if there is no source item, or if that item has
    // no signature list. Callers have to allow for this.
    return keeps ? vx_qi<VXSignatureList>(sourceItem()) : nullptr;
}

VXUINT32 DelayArchiveItem::keptSignatureCount() const
{
    const VXSignatureList* kept = keptSignatures();
    return kept ? kept->getSignatureCount() : 0;
}
