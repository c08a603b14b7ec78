/*
 * Applies the settings for renaming, ownership and overwriting while the engine adds or extracts
 * items. Renaming is split between the two filter callbacks: one does it for additions, on the
 * name inside the stat, the other for extractions, on the name passed separately. Both set the
 * owner whatever the action is.
 */
#include "BREVIKC/commands/listeners/ItemListener.h"

#include "BREVIKC/RunState.h"
#include "BREVIKC/commands/Failures.h"
#include "BREVIKC/commands/Overwrite.h"
#include "BREVIKC/options/ZipOptions.h"

namespace {

// This is 2,147,483,648; the test is a strict one, so a file of exactly that size still passes.
constexpr VXUINT64 kLargestLegacyFile = VXUINT64{1} << 31;

} // namespace

VXUINT32 ItemListener::onFilterItem(VXArchiveRootFolder*, VXCSTR name, VXStat& stat, FILTER_ACTION action)
{
    return answerEngine([&] {
        if (action == FILTER_ADD) {
            if (stat.getSize() > kLargestLegacyFile && m_options.isOptOn(VX_OPT_LEGACY_COMPATIBLE))
                failCommand(ERR_LEGACY_FILE_TOO_LARGE, name);
            m_options.performRename(stat.getName());
        }
        m_options.performSetOwner(stat);
        return g_abort ? VX_E_ABORT : VX_S_OK;
    });
}

VXUINT32 ItemListener::onFilterItem2(VXArchiveRootFolder*, VXString& name, VXStat& stat, FILTER_ACTION action)
{
    if (action == FILTER_EXTRACT)
        m_options.performRename(name);
    m_options.performSetOwner(stat);
    return VX_S_OK;
}

VXUINT32 ItemListener::onReplaceItem(VXArchiveRootFolder*, VXCSTR name, const VXStat&, const VXStat&, FILTER_ACTION,
                                     VXString& newName)
{
    if (g_abort)
        return VX_E_ABORT;
    return answerEngine([&] {
        VXString typed;
        const VXUINT32 answer = vxOverwriteFile(m_options.overwriteMode, name, typed);
        // Without a typed name, newName stays as the engine passed it.
        if (!typed.isEmpty())
            newName = m_options.extractDestination + typed;
        return answer;
    });
}
