#include "BREVIKC/options/ListFile.h"

#include "BREVIKC/console/Report.h"
#include "BREVIKC/options/OptionTable.h"
#include "fs/FileSystem.h"

#include <Arcavel/VXFileStream.h>
#include <Arcavel/VXStat.h>
#include <Arcavel/VXStreamFactory.h>

#include <cstring>

namespace {

/// A line that fills the buffer is too long.
constexpr VXUINT32 kLineBufferSize = 1024;

/// Empty when the file cannot be read.
VXStreamPtr openForReading(const VXString& fileName)
{
    VXStat stat;
    if (fileName.isEmpty() || !g_pFileSystem->getFileStat(stat, fileName) || stat.isFolder())
        return nullptr;
    VXUINT32 status = 0;
    return vxCreateFileStream(fileName, VX_OPEN_FOR_READ, VX_SHARE_READ, VX_OPEN_EXISTING, &status);
}

/// A file that holds a secret is easily taken for one of names: the message says which it is.
VXString shownListFile(const VXString& fileName, OptionId option)
{
    const VXString shown = fileName.isEmpty() ? VXString(kNoFileSpecified) : fileName;
    switch (option) {
    case OPT_PASSWORD:
        return shown + L" (the passphrase file)";
    case OPT_KEYPASSPHRASE:
        return shown + L" (the key passphrase file)";
    default:
        return shown;
    }
}

} // namespace

void readListFile(const VXString& fileName, OptionId option, bool report, const std::function<void(const char*)>& take)
{
    const VXStreamPtr file =
        fileName == L"-" ? vxCreateFileStreamFromHandle(stdin, VX_FILE_STREAM_NO_CLOSE) : openForReading(fileName);
    if (!file) {
        if (report)
            reportError(ERR_CANNOT_LOAD_LIST, shownListFile(fileName, option));
        return;
    }

    const VXStreamPtr lines = vxCreateLineStream(file, VX_LINE_TRIM | VX_LINE_SKIP_EMPTY);
    VXSimpleSecureBuffer line;
    line.allocate(kLineBufferSize);
    while (const VXUINT32 length = lines->read(line.data(), line.size())) {
        if (length == line.size()) {
            if (report)
                reportError(ERR_SUB_OPTION_TOO_LONG, getOptionName(option));
            return;
        }
        take(line.chars() + std::strspn(line.chars(), " \t"));
        line.cleanse();
    }
}

std::optional<std::string> readSubOptionFile(const VXString& fileName, std::size_t limit, bool report)
{
    const VXStreamPtr file = openForReading(fileName);
    if (!file) {
        if (report)
            reportWarning(WARN_CANNOT_OPEN, fileName.isEmpty() ? kNoFileSpecified : fileName.str());
        return std::nullopt;
    }

    std::string content(limit, '\0');
    std::size_t size = 0;
    while (size < limit) {
        const VXUINT32 count = file->read(&content[size], static_cast<VXUINT32>(limit - size));
        if (count == 0)
            break;
        size += count;
    }
    content.resize(size);
    return content;
}
