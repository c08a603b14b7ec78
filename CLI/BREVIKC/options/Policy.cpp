#include "BREVIKC/options/Policy.h"

#include "BREVIKC/console/Report.h"
#include "BREVIKC/options/ZipOptions.h"

#include <array>
#include <climits>
#include <optional>
#include <pwd.h>
#include <unistd.h>

namespace {

constexpr char kSignersFile[] = "policy_cert.dat";
constexpr VXUINT32 kLastKeyStatus = 10029;

bool isReadable(const std::string& path)
{
    return access(path.c_str(), R_OK) == 0;
}

/// The program's folder is that of the file that is running, whatever name or link it was started by.
std::optional<std::string> findPolicyFolder(const ZipOptions& options)
{
    const std::string programFolder = vxNarrow(options.session->getPath(VX_SESSION_PATH_PROGRAM_FOLDER));
    if (const std::string folder = programFolder + "/../Policy/"; isReadable(folder + kSignersFile))
        return folder;
    const bool isBareName = options.programName.find('/', 1) == std::string::npos;
    if (const std::string folder = "/Policy/"; isBareName && isReadable(folder + kSignersFile))
        return folder;
    return std::nullopt;
}

/// Whether the policy is in order but for its contingency keys.
bool onlyKeysFailed(const ZipOptions& options)
{
    return options.policyStatus >= VX_POLICY_KEY_INVALID && options.policyStatus <= kLastKeyStatus;
}

bool wantsEncryption(const ZipOptions& options)
{
    return options.isOptOn(options.profileIds().algorithm) || options.isOptionSpecified(OPT_PASSWORD) ||
           options.isOptionSpecified(OPT_RECIPIENT) || options.isOptionSpecified(OPT_CRYPTALGORITHM);
}

} // namespace

std::string locatePolicy(const std::string& folder)
{
    const passwd* entry = getpwuid(geteuid());
    std::array<char, HOST_NAME_MAX + 1> hostName{};
    if (entry && gethostname(hostName.data(), hostName.size()) == 0) {
        const std::string user = entry->pw_name;
        const std::string host = hostName.data();
        for (const std::string& name : {user + '@' + host, user, host}) {
            if (std::string path = folder + name + ".vlp"; isReadable(path))
                return path;
        }
    }
    return folder + "policy.vlp";
}

void loadPolicy(ZipOptions& options)
{
    const auto folder = findPolicyFolder(options);
    if (!folder)
        return;

    if (!options.policy)
        options.policy = vxCreatePolicyData(options.session, VX_OPTION_TYPE_CLI);
    VXPolicyData& policy = *options.policy;
    const VXString archive(locatePolicy(*folder));
    options.policyStatus = policy.load(archive, 0, VXString(*folder + kSignersFile));
    policy.apply(options.optionData, 0);
    if (auto* origin = vx_qi<VXPolicyData4>(&policy))
        origin->setOriginalPolicyFile(archive);

    // Nothing may be encrypted that the administrator could not open.
    if (onlyKeysFailed(options) && !(policy.getLockFlags() & VX_LOCK_ENCRYPT)) {
        options.switchOpt(options.profileIds().algorithm, false);
        policy.setLockFlags(VX_LOCK_ENCRYPT, 0);
    }
    options.policyLockFlags = policy.getLockFlags();
    const VXCertificateStorePtr keys = policy.getContingencyKeyStore();
    options.contingencyKeyCount = keys ? static_cast<VXUINT32>(keys->getCertificates().size()) : 0;
}

void checkPolicy(const ZipOptions& options)
{
    if (options.policyStatus == 0)
        return;
    VXString status;
    options.getFormatter()->toString(status, options.policyStatus);
    if (options.command == CMD_ADD && (!onlyKeysFailed(options) || wantsEncryption(options)))
        reportError(ERR_POLICY, status);
    else
        reportWarning(WARN_POLICY, status);
}
