#include "BREVIKC/options/handlers/Handler.h"

#include "BREVIKC/console/Report.h"
#include "BREVIKC/options/ListFile.h"
#include "BREVIKC/options/OptionTable.h"

bool policyAllows(OptionId option, bool locked, bool wouldChange)
{
    if (locked && wouldChange)
        reportWarning(WARN_POLICY_CONFLICT, getOptionName(option));
    return !locked;
}

void storeUnlessLocked(ZipOptions& options, OptionId option, bool locked, VX_OPTION_ID id, VXUINT32 value)
{
    if (policyAllows(option, locked, options.getOptInt32(id) != value))
        options.setOptInt32(id, value);
}

bool policyAllowsKeyKind(const ZipOptions& options, OptionId option, VX_OPTION_ID kind)
{
    const bool lockedOff = options.isLockedOff(VX_LOCK_ENCRYPT, options.profileIds().algorithm) ||
                           options.isLockedOff(VX_LOCK_ENCRYPT_OPTIONS, kind);
    return policyAllows(option, lockedOff, true);
}

void dropKeyKind(ZipOptions& options, VX_OPTION_ID kind, bool otherKindInUse)
{
    if (!options.isLocked(VX_LOCK_ENCRYPT_OPTIONS))
        options.setOptInt32(kind, false);
    if (!options.isLocked(VX_LOCK_ENCRYPT) && !otherKindInUse)
        options.switchOpt(options.profileIds().algorithm, false);
}

std::optional<VXString> listFileOf(const ZipOptions& options, const char* value)
{
    if (*value != options.listChar)
        return std::nullopt;
    return VXString(value + 1);
}

void forEachValue(const ZipOptions& options, OptionId option, const char* value,
                  const std::function<void(const char*)>& take)
{
    if (const auto file = listFileOf(options, value))
        readListFile(*file, option, true, take);
    else
        take(value);
}

void forEachName(const ZipOptions& options, OptionId option, const char* value, bool report,
                 const std::function<void(const char*)>& take)
{
    const auto file = listFileOf(options, value);
    if (!file)
        return take(value);
    readListFile(*file, option, report, [&](const char* line) {
        if (*line != '@' && *line != options.listChar)
            take(line);
    });
}
