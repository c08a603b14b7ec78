#include "zip/sfx/ZipSfxKeyFile.h"

#include <Arcavel/VXFileStream.h>
#include <Arcavel/VXStat.h>

#include <algorithm>

namespace {

constexpr VXUINT32 kMaxPasswordFileSize = 4096;

} // namespace

VXUINT32 ZipSfxKeyFile::onNeedPassword(VXArchiveRootFolder*, const VXStat& stat, VXUINT32, VXUINT32, VXUINT32 retry,
                                       VXBuffer& password, VXPtr<VXCertificateStore>*)
{
    const VXStreamPtr file = vxCreateFileStream(m_fileName, VX_OPEN_FOR_READ, VX_SHARE_READ, VX_OPEN_EXISTING);
    VXSimpleSecureBuffer text;
    text.resize(kMaxPasswordFileSize);
    VXBytes rest = text.bytes().first(vxReadFully(file, text.data(), text.size()));

    const VXString& name = stat.getName();
    const std::set<VXUINT32>& refused = m_refused[name];
    VXUINT32 offered = 0;
    for (VXUINT32 line = 0; !rest.empty(); ++line) {
        const VXBytes candidate(rest.begin(), std::ranges::find(rest, '\n'));
        rest = rest.subspan(std::min(candidate.size() + 1, rest.size()));
        if (refused.contains(line))
            continue;
        if (offered++ == retry) {
            password = VXBuffer(candidate);
            m_lastGiven[name] = line;
            return VX_S_OK;
        }
    }
    return VX_E_CANCEL;
}

bool ZipSfxKeyFile::refuseLastPassword(const VXString& itemName)
{
    const auto last = m_lastGiven.find(itemName);
    if (last == m_lastGiven.end())
        return false;
    m_refused[itemName].insert(last->second);
    m_lastGiven.erase(last);
    return true;
}
