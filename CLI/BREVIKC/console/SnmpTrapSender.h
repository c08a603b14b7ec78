#pragma once

#include "BREVIKC/console/RemoteLog.h"

#include <memory>
#include <optional>
#include <string>

/// What one trap says. Empty texts are left out.
struct SnmpTrap {
    Severity severity = Severity::notice;
    VXUINT32 messageNumber = 0;
    std::string_view jobId{};
    std::string_view text{};
    std::string_view folder{};
    std::string_view commandLine{};
    std::optional<VXUINT32> returnCode{};
};

/// Sends SNMP v2c traps to one manager. When Net-SNMP cannot be loaded, or the manager cannot be reached, the traps are
/// dropped in silence.
class SnmpTrapSender {
public:
    SnmpTrapSender(const std::string& host, VXUINT32 port, std::string community);

    void send(const SnmpTrap& trap) const;

private:
    std::shared_ptr<void> m_session;
};
