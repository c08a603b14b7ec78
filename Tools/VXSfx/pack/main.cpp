// A build step: vxsfxpack STUB NAME LIBRARY writes the stub library, and its new password beside it.

#include "streams/MemoryStream.h"
#include "zip/records/ZipFormat.h"
#include "zip/records/ZipRecordIO.h"
#include "zip/sfx/ZipSfxEngine.h"
#include "zip/sfx/ZipSfxLibrary.h"

#include <Arcavel/VXArchiveFactory.h>
#include <Arcavel/VXFileStream.h>
#include <Arcavel/VXItemOptions.h>
#include <Arcavel/VXLocale.h>

#include <cstdio>
#include <random>
#include <sstream>

namespace {

/// The engine that options files name unless they are told otherwise.
constexpr VXUINT32 kDefaultEngineID = 0x10000000;

constexpr VXUINT32 kFeatures = VX_SFX_ENGINE_OPTIONS | VX_SFX_ENGINE_DESTINATION | VX_SFX_ENGINE_OVERWRITE |
                               VX_SFX_ENGINE_CREATE_FOLDERS | VX_SFX_ENGINE_UTF8 | VX_SFX_ENGINE_STRONG_ENCRYPTION;

class FixedPassword final : public VXPasswordListener {
public:
    explicit FixedPassword(const std::string& password) : m_password(vxBytes(password.data(), password.size())) {}

    VXUINT32 onNeedPassword(VXArchiveRootFolder*, const VXStat&, VXUINT32, VXUINT32, VXUINT32, VXBuffer& password,
                            VXPtr<VXCertificateStore>*) override
    {
        password = m_password;
        return VX_S_OK;
    }

private:
    const VXBuffer m_password;
};

std::string newPassword()
{
    constexpr std::size_t kLength = 32;
    std::random_device source;
    std::uniform_int_distribution<int> letter('a', 'z');
    std::string password;
    while (password.size() < kLength)
        password += static_cast<char>(letter(source));
    return password;
}

VXBuffer readScrambled(VXCSTR fileName)
{
    VXBuffer stub;
    const VXStreamPtr file = vxCreateFileStream(fileName, VX_OPEN_FOR_READ, VX_SHARE_READ, VX_OPEN_EXISTING);
    std::ignore = vxZipReadInto(stub, file, VX_COPY_ALL);
    vxScrambleSfxStub({stub.data(), stub.size()});
    return stub;
}

VXStat describeEngine(const std::string& name, VXUINT32 size, VXUINT32 id, VXUINT32 flags)
{
    std::ostringstream comment;
    comment << "Linux command line self-extractor|" << std::hex << id << std::dec << '|' << ZIP_VERSION_CURRENT << '|'
            << flags << '|';
    VXStat stat(VXString(name), VX_STAT_NAME);
    stat.setSize(size);
    stat.setComment(VXString(comment.str()));
    return stat;
}

void writeLibrary(VXCSTR fileName, const std::string& password, const std::string& stubName, VXBytes stub)
{
    const VXPtr<VXSession> session = vxCreateSession();
    const VXPtr<VXArchiveContext> context = vxCreateArchiveContext(session);
    context->setPasswordListener(vxMake<FixedPassword>(password));
    const VXPtr<VXItemOptions> options = vxCreateItemOptions(VX_ARCHIVE_TYPE_ZIP);
    options->setEncryptMethod(VX_ENCRYPT_METHOD_AES256, 0, VX_ENCRYPT_FLAG_PASSWORD);

    // Written anew, the file takes the mode of a new file, not that of what an earlier build left.
    std::remove(vxNarrow(fileName).c_str());
    const auto library = vxCreateArchiveFile(session, context, fileName, VX_ARCHIVE_TYPE_ZIP, nullptr, nullptr);
    for (VXStat stat :
         {describeEngine(stubName, stub.size(), kDefaultEngineID, kFeatures),
          describeEngine(stubName + "_NATIVE", stub.size(), VX_SFX_ENGINE_ID_NATIVE, kFeatures | VX_SFX_ENGINE_HIDDEN)})
        library->addItem(context, stat, nullptr, MemoryStream::createForReading(stub), options);
    library->save(context);
}

void writePassword(VXCSTR fileName, const std::string& password)
{
    const VXStreamPtr file = vxCreateFileStream(fileName, VX_OPEN_FOR_WRITE, VX_SHARE_NONE, VX_CREATE_ALWAYS);
    const std::string line = password + '\n';
    vxWriteFully(file, line.data(), line.size());
    file->close();
}

} // namespace

int main(int argc, char** argv)
try {
    if (argc != 4) {
        std::fputs("usage: vxsfxpack STUB NAME LIBRARY\n", stderr);
        return EXIT_FAILURE;
    }
    vxInitLocale();
    const VXString library(argv[3]);
    const std::string password = newPassword();
    writeLibrary(library, password, argv[2], readScrambled(VXString(argv[1])));
    writePassword(library + ZipSfxLibrary::kPasswordFileSuffix, password);
    return EXIT_SUCCESS;
} catch (const VXException& failure) {
    std::fprintf(stderr, "vxsfxpack: %s\n", vxNarrow(failure.what()).c_str());
    return EXIT_FAILURE;
}
