#include "BREVIKC/console/Banner.h"

#include "BREVIKC/Version.h"
#include "BREVIKC/console/Print.h"
#include "BREVIKC/options/SettingValues.h"

#include <utility>

namespace {

/// Scripts match the product line, so this word is the same on every system.
constexpr VXCSTR kPlatformName = L"Solaris";

} // namespace

void printBanner()
{
    static bool done = false;
    if (std::exchange(done, true) || !isDisplayed(DISPLAY_BANNER))
        return;
    printFormat(L"BREVIK(R) Server  Version %1!u! for %2!s!\nAll rights reserved.\n", kMajorVersion, kPlatformName);
    printNewLine();
}
