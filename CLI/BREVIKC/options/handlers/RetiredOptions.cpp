// The options that old scripts may still give.

#include "BREVIKC/console/Print.h"
#include "BREVIKC/options/OptionTable.h"
#include "BREVIKC/options/handlers/Families.h"

namespace {

template <OptionId Id>
VXUINT32 ignoreRetired(ZipOptions&, const char*)
{
    printErrorFormat(L"***  Option no longer supported: %1!s!\n***  Ignoring option.\n\n", getOptionName(Id));
    return 0;
}

template <OptionId Id>
VXUINT32 noteDeprecated(ZipOptions&, const char*)
{
    printErrorFormat(L"*** Deprecated option: %1!s!\n\n", getOptionName(Id));
    return 0;
}

template <OptionId Old, OptionId New>
constexpr OptionEntry replacedBy()
{
    return {Old, sequence<noteDeprecated<Old>, processAs<New>>, sequence<noteDeprecated<Old>, processAs<negated(New)>>};
}

VXUINT32 disableSmartCard(ZipOptions& options, const char*)
{
    storeUnlessLocked(options, OPT_NOSMARTCARD, options.isOptLocked(VX_OPT_ENCRYPT_SMART_CARD),
                      VX_OPT_ENCRYPT_SMART_CARD, false);
    return 0;
}

constexpr OptionEntry kEntries[] = {
    {OPT_AUTHENTICITY, ignoreRetired<OPT_AUTHENTICITY>},
    {OPT_DECODE, ignoreRetired<OPT_DECODE>},
    {OPT_VOLUME, ignoreRetired<OPT_VOLUME>, ignoreRetired<OPT_VOLUME>},
    {OPT_NOSMARTCARD, sequence<noteDeprecated<OPT_NOSMARTCARD>, disableSmartCard>, restore<VX_OPT_ENCRYPT_SMART_CARD>},
    replacedBy<OPT_NOZIPEXTENSION, OPT_NOARCHIVEEXTENSION>(),
    replacedBy<OPT_WIPE, OPT_SHRED>(),
    replacedBy<OPT_ZIPDATE, OPT_ARCHIVEDATE>(),
};

} // namespace

constinit const OptionFamily kRetiredOptions = kEntries;
