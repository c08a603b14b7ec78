#include "BREVIKC/delivery/VXEmailStream.h"

#include "BREVIKC/RunState.h"
#include "net/HostLookup.h"

#include <Arcavel/VXFileException.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <memory>
#include <mutex>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <vector>

namespace {

constexpr std::size_t kSendSize = 64 * 1024;
constexpr std::size_t kReceiveSize = 4096;
constexpr int kForever = -1;

using Clock = VXEmailStream::Clock;
using Deadline = std::optional<Clock::time_point>;

/// False when the deadline has passed.
bool waitFor(int socket, short event, const Deadline& deadline)
{
    pollfd request{.fd = socket, .events = event};
    while (true) {
        VX_RAISE_IF(g_abort, VX_E_ABORT);
        int wait = kForever;
        if (deadline) {
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(*deadline - Clock::now()).count();
            if (left <= 0)
                return false;
            wait = static_cast<int>(std::min<std::chrono::milliseconds::rep>(left, INT_MAX));
        }
        const int ready = poll(&request, 1, wait);
        if (ready > 0)
            return true;
        // A mere change of the window's size is a signal too; it neither ends the wait nor starts it again.
        VX_RAISE_IF(ready < 0 && errno != EINTR, VX_E_ABORT);
    }
}

/// Returns 0 or the system's error.
int connectBefore(int socket, const addrinfo& address, const Deadline& deadline)
{
    if (connect(socket, address.ai_addr, address.ai_addrlen) != 0 && errno != EINPROGRESS)
        return errno;
    if (!waitFor(socket, POLLOUT, deadline))
        return ETIMEDOUT;
    int error = 0;
    socklen_t size = sizeof error;
    return getsockopt(socket, SOL_SOCKET, SO_ERROR, &error, &size) == 0 ? error : errno;
}

int connectTo(const std::string& host, VXUINT16 port, const Deadline& deadline)
{
    const VXAddresses addresses = vxLookUpHost(host, std::to_string(port), deadline, [] { return g_abort.load(); });
    int error = 0;
    for (const addrinfo* address = addresses.get(); address; address = address->ai_next) {
        Descriptor candidate(
            socket(address->ai_family, address->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, address->ai_protocol));
        error = candidate ? connectBefore(candidate.get(), *address, deadline) : errno;
        if (error == 0)
            return candidate.release();
    }
    vxRaiseFile(VX_E_FILE_CANNOT_CONNECT, nullptr, static_cast<VXUINT32>(error));
}

/// Waits for the socket and calls `transfer`, until that does not ask to be repeated. Returns its count.
template <class Transfer>
std::size_t whenReady(int socket, short event, const Deadline& deadline, Transfer transfer)
{
    while (true) {
        VX_RAISE_IF(!waitFor(socket, event, deadline), VX_E_FILE_TIMEOUT);
        if (const ssize_t count = transfer(); count >= 0)
            return static_cast<std::size_t>(count);
        if (errno != EAGAIN && errno != EINTR)
            vxRaiseSystemError(nullptr, errno);
    }
}

Deadline deadlineAfter(std::chrono::milliseconds timeout)
{
    return timeout.count() > 0 ? Deadline(Clock::now() + timeout) : std::nullopt;
}

} // namespace

VXEmailStream::VXEmailStream(const std::string& host, VXUINT16 port, std::chrono::milliseconds timeout)
    : m_deadline(deadlineAfter(timeout)), m_socket(connectTo(host, port, m_deadline))
{}

void VXEmailStream::write(std::string_view bytes)
{
    m_output += bytes;
    if (m_output.size() >= kSendSize)
        flush();
}

void VXEmailStream::flush()
{
    for (std::string_view rest = m_output; !rest.empty();) {
        rest.remove_prefix(whenReady(m_socket.get(), POLLOUT, m_deadline,
                                     [&] { return send(m_socket.get(), rest.data(), rest.size(), MSG_NOSIGNAL); }));
    }
    // Credentials pass through here too.
    vxCleanseMemory(m_output.data(), m_output.size());
    m_output.clear();
}

std::string VXEmailStream::readLine(std::size_t maxLength)
{
    while (m_input.find('\n') == m_input.npos && m_input.size() < maxLength) {
        char block[kReceiveSize];
        const std::size_t count =
            whenReady(m_socket.get(), POLLIN, m_deadline, [&] { return recv(m_socket.get(), block, sizeof block, 0); });
        if (count == 0)
            break;
        m_input.append(block, count);
    }
    const std::size_t end = m_input.find('\n');
    std::string line = m_input.substr(0, end < maxLength ? end + 1 : maxLength);
    m_input.erase(0, line.size());
    line.erase(line.find_last_not_of(" \t\r\n") + 1);
    return line;
}
