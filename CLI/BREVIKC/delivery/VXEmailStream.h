#pragma once

#include "fs/Descriptor.h"

#include <Arcavel/VXTypes.h>

#include <chrono>
#include <optional>
#include <string>

/// The TCP connection to a mail server, which neither a silent server nor a slow one can hold up for ever.
///
/// The time-out is one deadline for the connection's whole life, set when it is made: every wait ends there, so that a
/// server that sends a byte now and then gains nothing by it. A wait that reaches the deadline raises
/// VX_E_FILE_TIMEOUT, one that the user interrupts VX_E_ABORT, and a broken connection VXFileException. A time-out of 0
/// sets no limit.
class VXEmailStream {
public:
    using Clock = std::chrono::steady_clock;

    /// Connects to the first of the host's addresses that answers; raises VX_E_FILE_CANNOT_CONNECT when none does, as a
    /// VXFileException with the last address's system error (ETIMEDOUT when it, or the name server, did not answer in
    /// time) when there is one.
    VXEmailStream(const std::string& host, VXUINT16 port, std::chrono::milliseconds timeout);

    /// Collects the bytes, and sends them when there are many.
    void write(std::string_view bytes);
    void flush();

    /// The next line without its end and its trailing blanks, cut into pieces of `maxLength`. Empty when the server has
    /// closed the connection.
    std::string readLine(std::size_t maxLength);

private:
    /// None when there is no time-out.
    std::optional<Clock::time_point> m_deadline;
    Descriptor m_socket;
    std::string m_output;
    std::string m_input;
};
