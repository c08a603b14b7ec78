#pragma once

#include "fs/Descriptor.h"

#include <Arcavel/VXTypes.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>

struct ssl_st;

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

    /// Goes on over TLS, once the server has agreed to it: the server must show a certificate for `host` (a name or
    /// an address) that the system's trusted certificates, or those in `caFile` when it is given, vouch for. Returns
    /// why the secure connection could not be made, in words; empty once it is. Waits and failures of the connection
    /// raise as elsewhere.
    std::string startTls(const std::string& host, const std::string& caFile);
    bool isSecure() const { return m_tls != nullptr; }

private:
    struct FreeTls {
        void operator()(ssl_st* tls) const;
    };

    /// Returns how many of the bytes went.
    std::size_t sendSecurely(std::string_view bytes);

    /// None when there is no time-out.
    std::optional<Clock::time_point> m_deadline;
    Descriptor m_socket;
    std::string m_output;
    std::string m_input;
    /// Once the connection is secured, every byte goes through it.
    std::unique_ptr<ssl_st, FreeTls> m_tls;
};
