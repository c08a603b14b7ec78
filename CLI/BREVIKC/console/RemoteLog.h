#pragma once

// The copies of the output that let unattended runs be watched from elsewhere: system-log entries and SNMP traps.
// Nothing here reports a failure. For one thread at a time.

#include <Arcavel/VXTypes.h>

#include <string_view>

enum class Severity {
    error,
    warning,
    notice,
};

/// Both collect text in the local code page until it holds a line end, and then send all of it, less what backspaces
/// have rubbed out: to the system log as one entry a line, to the manager as one trap.
void syslogAppend(Severity severity, std::string_view text);
void snmpTrapAppend(Severity severity, VXUINT32 messageNumber, std::string_view text);

/// The records of the start and the end of the run, as far as the log options ask for them.
/// No secret may be left in `commandLine`.
void logProcessStart(std::string_view commandLine);
void logProcessEnd(int exitStatus);

/// Closes the system log and the session for traps. Either opens again when it is next used.
void closeRemoteLog();
