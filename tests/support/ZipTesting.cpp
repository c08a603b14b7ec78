/*
 * Supports ZIP tests with a listener that plays the user, a fixture that opens and extracts
 * archives, and a search for a password that is sure to be refused. The fixture registers one
 * TestListener for progress, passwords and volumes, so a test fills its lists beforehand and reads
 * its records afterwards. Extraction collects files in memory streams and gathers failures from
 * both the callback and the listener. The password search reads the ZIP records itself and repeats
 * the key derivation for each encrypted entry.
 */
#include "support/ZipTesting.h"

#include "support/StringStream.h"

#include "crypto/KeyDerivation.h"

#include <Arcavel/VXArchiveFactory.h>
#include <Arcavel/VXArchiveOptions.h>

#include <algorithm>
#include <stdexcept>

std::vector<VXUINT32> TestListener::results(VX_PROGRESS kind) const
{
    std::vector<VXUINT32> found;
    for (const Event& event : events) {
        if (event.kind == kind)
            found.push_back(event.result);
    }
    return found;
}

VXUINT32 TestListener::onProgressBegin(VXArchiveRootFolder*, VXArchiveItem*, VX_PROGRESS kind, VXCSTR, VXUINT64)
{
    return kind == abortAt ? VX_E_ABORT : VX_S_OK;
}

VXUINT32 TestListener::onProgress(VXArchiveRootFolder*, VXArchiveItem*, VX_PROGRESS, VXCSTR, VXUINT64, VXUINT64)
{
    return VX_S_OK;
}

VXUINT32 TestListener::onProgressEnd(VXArchiveRootFolder*, VXArchiveItem*, VX_PROGRESS kind, VXCSTR text,
                                     VXUINT32 result)
{
    events.push_back({kind, vxNarrow(text), result});
    return VX_S_OK;
}

VXUINT32 TestListener::onNeedPassword(VXArchiveRootFolder*, const VXStat&, VXUINT32 request, VXUINT32, VXUINT32 retry,
                                      VXBuffer& password, VXCertificateStorePtr* store)
{
    retries.push_back(retry);
    if (store)
        *store = recipients;
    // With no password left, the request still succeeds if a certificate store was asked for and
    // there is one to give; otherwise the user cancels.
    if (passwords.empty())
        return store && recipients ? VX_S_OK : VX_E_CANCEL;
    password.append(passwords.front().c_str());
    // Decrypting uses a password up, so a retry gets the next one in the list. Encrypting leaves
    // it in place for the following entries.
    if (request & VX_PASSWORD_FOR_DECRYPT)
        passwords.pop_front();
    return VX_S_OK;
}

VXUINT32 TestListener::onNeedDirectory(VXUINT32, VXBOOL, VXCSTR, VXString& folder)
{
    if (folders.empty())
        return VX_E_CANCEL;
    folder = VXString(folders.front());
    folders.pop_front();
    return VX_S_OK;
}

VXUINT32 TestListener::onDisplayError(VX_SPLIT_ERROR error)
{
    volumeErrors.push_back(error);
    return VX_S_OK;
}

void ZipFixture::newContext()
{
    // Answers queued in the previous listener do not carry over, so a test must fill the lists
    // after this call.
    listener = vxMake<TestListener>();
    context = vxCreateArchiveContext(session);
    context->addProgressListener(listener);
    context->setPasswordListener(listener);
    context->setSplitListener(listener);
}

VXExtractArchivePtr ZipFixture::open(const std::string& name, VX_ARCHIVE_TYPE type)
{
    return vxOpenArchiveFile(session, context, folder.widePath(name), type, nullptr);
}

VXExtractArchivePtr ZipFixture::openBytes(const std::string& bytes, VX_ARCHIVE_TYPE type)
{
    return vxOpenArchiveStream(session, context, vxMake<StringStream>(bytes), type, nullptr);
}

VXExtractArchivePtr ZipFixture::openPiped(const std::string& bytes)
{
    const auto options = vxCreateArchiveOptions(VX_ARCHIVE_TYPE_ZIP);
    options->setFlags(VX_ARCHIVE_OPTION_SEQUENTIAL);
    // Reads of at most 997 bytes make records and data straddle the reads.
    return vxOpenArchiveStream(session, context, vxMake<StringStream>(bytes, 997), VX_ARCHIVE_TYPE_ZIP, options);
}

FileContents ZipFixture::extractAll(VXExtractArchive* archive)
{
    // The callback captures nothing, so it reaches its results through the user pointer.
    // `failures` is a reference to the fixture's member, while the files are returned.
    struct Run {
        FileContents files;
        std::vector<VXUINT32>& failures;
    } run{{}, failures};
    const auto callback = [](VXArchiveContext*, VXArchiveItem* item, VX_EXTRACT_PHASE phase, VXStreamPtr& target,
                             VXUINT32 result, void* user) {
        auto& [files, failed] = *static_cast<Run*>(user);
        if (phase == VX_EXTRACT_PHASE_OPEN && !item->hasFlag(VX_ITEM_FLAG_FOLDER))
            target = vxMake<StringStream>();
        // A file that ended with an error is left out of the contents; only its result is kept.
        // Folders have no target and are passed over.
        if (phase == VX_EXTRACT_PHASE_DONE && result != VX_S_OK)
            failed.push_back(result);
        else if (phase == VX_EXTRACT_PHASE_DONE && target)
            files[vxNarrow(item->getPath())] = static_cast<StringStream&>(*target).data;
        return VX_S_OK;
    };

    failures.clear();
    // Old checksum events must go first, or the loop after the extraction would report the
    // failures of an earlier archive again.
    std::erase_if(listener->events, [](const auto& event) { return event.kind == VX_PROGRESS_CHECKSUM; });
    archive->extractArchive(context, callback, &run, VX_EXTRACT_STREAM_CHECKED);
    for (const VXUINT32 result : listener->results(VX_PROGRESS_CHECKSUM)) {
        if (result != VX_S_OK)
            failures.push_back(result);
    }
    return run.files;
}

namespace {

/// A little-endian field of `bytes`, which must hold it.
VXUINT32 field(const std::string& bytes, size_t at, size_t length)
{
    // Subtracting only after `at` is known to be inside avoids a sum that could wrap. With 10
    // bytes, a field of 4 at 8 is refused, since only 2 remain.
    if (at > bytes.size() || bytes.size() - at < length)
        throw std::out_of_range("a ZIP record runs past the end of the archive");
    VXUINT32 value = 0;
    // Goes from the last byte to the first: the bytes 34 12 give 0x12 and then 0x1234. Of a field
    // longer than four bytes only the lowest four survive.
    for (size_t i = length; i-- > 0;)
        value = value << 8 | static_cast<unsigned char>(bytes[at + i]);
    return value;
}

// `keyBytes` is the length of one key; the derivation makes two of that length.
struct AeCheck {
    std::string salt;
    std::string value;
    int keyBytes;
};

/// The salt and check value of each AE-x entry, found through the central directory.
std::vector<AeCheck> aeChecks(const std::string& archive)
{
    // The search runs from the back, because the end record follows the entries and their data.
    const size_t end = archive.rfind("PK\5\6");
    if (end == std::string::npos)
        throw std::invalid_argument("no end of central directory");
    std::vector<AeCheck> checks;
    size_t at = field(archive, end + 16, 4);
    for (VXUINT32 entry = field(archive, end + 10, 2); entry > 0; --entry) {
        if (archive.compare(at, 4, "PK\1\2") != 0)
            throw std::invalid_argument("a central header is missing");
        const size_t local = field(archive, at + 42, 4);
        if (field(archive, at + 10, 2) == 99) {
            // The lengths come from the local header, since its extra field may differ in size
            // from the one in the central directory, and the data begin right after it.
            const size_t name = field(archive, local + 26, 2);
            const size_t extra = field(archive, local + 28, 2);
            const size_t data = local + 30 + name + extra;
            // Each record has a header of 4 bytes and then its payload, so one with 7 bytes of
            // payload moves the position by 11.
            for (size_t record = local + 30 + name; record + 4 <= data; record += 4 + field(archive, record + 2, 2)) {
                if (field(archive, record, 2) != 0x9901)
                    continue;
                const VXUINT32 strength = field(archive, record + 8, 1); // 1, 2, 3: AES-128, -192, -256
                // Strength 3 gives a salt of 16 bytes and keys of 32; strength 1 gives 8 and 16.
                const size_t salt = 4 + 4 * strength;
                // Called only for its bounds check: it throws unless the salt and the two check
                // bytes lie within the archive.
                field(archive, data, salt + 2);
                checks.push_back(
                    {archive.substr(data, salt), archive.substr(data + salt, 2), static_cast<int>(8 + 8 * strength)});
            }
        }
        at += 46 + field(archive, at + 28, 2) + field(archive, at + 30, 2) + field(archive, at + 32, 2);
    }
    return checks;
}

} // namespace

std::string aPasswordEveryCheckRefuses(const std::string& archive)
{
    const std::vector<AeCheck> checks = aeChecks(archive);
    // Tries "wrong", "wrong 1", "wrong 2" and so on until no entry accepts the password. An
    // archive without AE-x entries gets "wrong" at once.
    for (int attempt = 0;; ++attempt) {
        const std::string password = attempt == 0 ? "wrong" : "wrong " + std::to_string(attempt);
        const bool passesOne = std::any_of(checks.begin(), checks.end(), [&](const AeCheck& check) {
            // The keys for the cipher and the authentication code, then the check value.
            std::vector<VXBYTE> derived(2 * check.keyBytes + 2);
            const auto* salt = reinterpret_cast<const VXBYTE*>(check.salt.data());
            vxRunPBKDF2(derived, {reinterpret_cast<const VXBYTE*>(password.data()), password.size()},
                        {{salt, check.salt.size()}, 1000, VX_HASH_ALG_SHA1});
            // With keys of 32 bytes, 66 bytes are derived, and the last two are compared with the
            // stored value. The cast matters because a plain char may be negative.
            return std::equal(check.value.begin(), check.value.end(), derived.end() - 2,
                              [](char stored, VXBYTE made) { return static_cast<VXBYTE>(stored) == made; });
        });
        if (!passesOne)
            return password;
    }
}
