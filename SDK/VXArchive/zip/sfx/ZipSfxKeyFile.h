#pragma once

#include <Arcavel/VXListeners.h>

#include <map>
#include <set>

/// The passwords of the stub library, one on a line of a file, answered in their order, one for each attempt. The
/// traditional cipher lets one wrong password in 256 through its header, so a password that has opened the header of
/// an item but not its data can be passed over for that item from then on. Not thread-safe.
class ZipSfxKeyFile final : public VXPasswordListener {
public:
    explicit ZipSfxKeyFile(VXString fileName) : m_fileName(std::move(fileName)) {}

    VXUINT32 onNeedPassword(VXArchiveRootFolder* archive, const VXStat& stat, VXUINT32 purpose, VXUINT32 keyKinds,
                            VXUINT32 retry, VXBuffer& password, VXPtr<VXCertificateStore>* recipients) override;

    /// Passes over, for the item of that name, the password last given for it. False when none has been given since
    /// the last call.
    bool refuseLastPassword(const VXString& itemName);

private:
    const VXString m_fileName;
    std::map<VXString, std::set<VXUINT32>> m_refused;
    std::map<VXString, VXUINT32> m_lastGiven;
};
