#include "options/Option.h"

bool OptionState::applyStatus(VXUINT32 set, VXUINT32 clear) const
{
    if (!m_takesStatus)
        return false;
    if (m_statusHook) {
        m_statusHook(set, clear);
        return true;
    }

    const bool switchOff = clear & VX_STATUS_ON;
    const bool switchOn = (set & VX_STATUS_ON) && !(switchOff && m_offWins);
    if (m_switch && switchOff)
        m_switch->set(false);
    if (m_restore && (set & VX_STATUS_DEFAULT))
        m_restore();
    if (m_switch && switchOn)
        m_switch->set(true);
    return true;
}
