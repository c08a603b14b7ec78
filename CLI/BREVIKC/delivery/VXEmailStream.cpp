/*
 * Holds a conversation by lines with a server over one TCP connection, in clear until startTls
 * succeeds and through OpenSSL afterwards. The constructor turns the timeout into one fixed point
 * in time, which limits the host lookup, the connecting, the handshake and all later transfers
 * together. Waits on the socket go through waitFor, which also raises when g_abort is set. write
 * collects bytes in m_output and readLine serves lines from m_input; since readLine does not
 * flush, a command must be flushed before its reply is awaited.
 */
#include "BREVIKC/delivery/VXEmailStream.h"

#include "BREVIKC/RunState.h"
#include "crypto/OpenSSL.h"
#include "net/BrokenPipeGuard.h"
#include "net/HostLookup.h"

#include <Arcavel/VXFileException.h>

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <climits>
#include <memory>
#include <mutex>
#include <netdb.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>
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
            // Rounded up, so that 0.4 ms left becomes a wait of 1 ms and not an expired deadline.
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(*deadline - Clock::now()).count();
            if (left <= 0)
                return false;
            // poll takes an int. If a shortened wait runs out, poll returns 0 and the next turn
            // measures the time left anew.
            wait = static_cast<int>(std::min<std::chrono::milliseconds::rep>(left, INT_MAX));
        }
        const int ready = poll(&request, 1, wait);
        // Errors and hang-ups also make poll return above 0; the operation that the caller tries
        // next reports them.
        if (ready > 0)
            return true;
        // A mere change of the window's size is a signal too; it neither ends the wait nor starts it again.
        VX_RAISE_IF(ready < 0 && errno != EINTR, VX_E_ABORT);
    }
}

/// Returns 0 or the system's error.
int connectBefore(int socket, const addrinfo& address, const Deadline& deadline)
{
    // The socket does not block, so connect normally reports EINPROGRESS and goes on in the
    // background.
    if (connect(socket, address.ai_addr, address.ai_addrlen) != 0 && errno != EINPROGRESS)
        return errno;
    if (!waitFor(socket, POLLOUT, deadline))
        return ETIMEDOUT;
    int error = 0;
    socklen_t size = sizeof error;
    // The socket also becomes writable when connecting has failed; a refused connection shows up
    // only here, as ECONNREFUSED.
    return getsockopt(socket, SOL_SOCKET, SO_ERROR, &error, &size) == 0 ? error : errno;
}

int connectTo(const std::string& host, VXUINT16 port, const Deadline& deadline)
{
    const VXAddresses addresses = vxLookUpHost(host, std::to_string(port), deadline, [] { return g_abort.load(); });
    int error = 0;
    // The addresses are tried in their order under the one deadline, and the first that connects
    // wins. If none does, the error of the last one tried is raised.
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
        // A count of 0 is returned like any other; for recv it means that the server has closed
        // the connection, and readLine stops on it.
        if (const ssize_t count = transfer(); count >= 0)
            return static_cast<std::size_t>(count);
        if (errno != EAGAIN && errno != EINTR)
            vxRaiseSystemError(nullptr, errno);
    }
}

using SSL_CTX_Auto = AutoClose<SSL_CTX, SSL_CTX_free>;

/// Runs `call`, a call of OpenSSL's on the secured connection, until it no longer waits for the socket. Returns its
/// result, which is above 0, or 0 when the server has closed the connection; raises as `whenReady` does, and for a
/// failure of the protocol.
template <class Call>
int whenSecureReady(SSL* tls, int socket, const Deadline& deadline, Call call)
{
    // OpenSSL writes to the socket itself, without the MSG_NOSIGNAL that flush gives to send, so a
    // broken pipe has to be dealt with around the calls.
    const BrokenPipeGuard guard;
    while (true) {
        // SSL_get_error also consults the thread's error queue, where an old entry would make a
        // mere wait look like a failure. errno is cleared so that the SSL_ERROR_SYSCALL case sees
        // only what this call left.
        ERR_clear_error();
        errno = 0;
        const int result = call();
        if (result > 0)
            return result;
        switch (SSL_get_error(tls, result)) {
        // The direction comes from OpenSSL and not from the caller, since a write may have to read
        // first and a read may have to write.
        case SSL_ERROR_WANT_READ:
            VX_RAISE_IF(!waitFor(socket, POLLIN, deadline), VX_E_FILE_TIMEOUT);
            break;
        case SSL_ERROR_WANT_WRITE:
            VX_RAISE_IF(!waitFor(socket, POLLOUT, deadline), VX_E_FILE_TIMEOUT);
            break;
        case SSL_ERROR_ZERO_RETURN:
            return 0;
        case SSL_ERROR_SYSCALL:
            if (errno == EINTR)
                break;
            if (errno == 0)
                return 0;
            vxRaiseSystemError(nullptr, errno);
        default:
            vxRaiseSystemError(nullptr, EPROTO);
        }
    }
}

/// Has the handshake check the certificate's name, or its address where `host` is one.
bool expectHost(SSL* tls, const std::string& host)
{
    // An in6_addr also has room for the shorter IPv4 address; only the success of the parsing
    // matters here.
    in6_addr address{};
    const bool isAddress =
        inet_pton(AF_INET, host.c_str(), &address) == 1 || inet_pton(AF_INET6, host.c_str(), &address) == 1;
    if (isAddress)
        return X509_VERIFY_PARAM_set1_ip_asc(SSL_get0_param(tls), host.c_str()) == 1;
    // The server name lets a server of many names choose the certificate.
    return SSL_set_tlsext_host_name(tls, host.c_str()) == 1 && SSL_set1_host(tls, host.c_str()) == 1;
}

Deadline deadlineAfter(std::chrono::milliseconds timeout)
{
    // A timeout of zero or less means no deadline, and waitFor then waits without limit.
    return timeout.count() > 0 ? Deadline(Clock::now() + timeout) : std::nullopt;
}

} // namespace

// connectTo reads m_deadline, so the class must declare m_deadline before m_socket: members are
// initialised in the order of their declaration.
VXEmailStream::VXEmailStream(const std::string& host, VXUINT16 port, std::chrono::milliseconds timeout)
    : m_deadline(deadlineAfter(timeout)), m_socket(connectTo(host, port, m_deadline))
{}

void VXEmailStream::FreeTls::operator()(ssl_st* tls) const
{
    SSL_free(tls);
}

// Returns an empty text on success, or the reason why the connection could not be secured; a
// timeout, an abort and failures of the setup are raised instead. m_tls is set only at the very
// end, so a failed attempt does not switch write and readLine over.
std::string VXEmailStream::startTls(const std::string& host, const std::string& caFile)
{
    const OpenSSLScope scope;
    const auto context = vxOwn<SSL_CTX_Auto>(SSL_CTX_new(TLS_client_method()));
    SSL_CTX_set_min_proto_version(context.get(), TLS1_2_VERSION);
    SSL_CTX_set_verify(context.get(), SSL_VERIFY_PEER, nullptr);
    const bool trusts = caFile.empty() ? SSL_CTX_set_default_verify_paths(context.get()) == 1
                                       : SSL_CTX_load_verify_locations(context.get(), caFile.c_str(), nullptr) == 1;
    if (!trusts)
        return "the trusted certificates cannot be read" + (caFile.empty() ? std::string() : " from " + caFile);

    // The SSL object keeps its own reference to the context, which may therefore be released when
    // this method returns.
    std::unique_ptr<SSL, FreeTls> tls(SSL_new(context.get()));
    VX_RAISE_IF(!tls, VX_E_OUT_OF_MEMORY);
    VX_RAISE_IF(!expectHost(tls.get(), host) || SSL_set_fd(tls.get(), m_socket.get()) != 1, VX_E_FAIL);
    // What the server sent before its consent would be taken for a reply of the secure conversation.
    VX_RAISE_IF(!m_input.empty(), VX_E_FAIL);
    bool connected = false;
    try {
        connected = whenSecureReady(tls.get(), m_socket.get(), m_deadline, [&] { return SSL_connect(tls.get()); }) > 0;
    } catch (const VXException& failure) {
        // Other failures are swallowed, so that the code below can put them into words: a refused
        // certificate arrives here merely as a protocol error.
        if (failure.getStatus() == VX_E_FILE_TIMEOUT || failure.getStatus() == VX_E_ABORT)
            throw;
    }
    // The verdict is also X509_V_OK when the server presented no certificate; such a failure is
    // left to the handshake text below.
    if (const long verdict = SSL_get_verify_result(tls.get()); !connected && verdict != X509_V_OK)
        return "its certificate is refused: " + std::string(X509_verify_cert_error_string(verdict));
    if (!connected) {
        // The reason is still queued, because whenSecureReady clears the queue only before a call.
        const char* reason = ERR_reason_error_string(ERR_peek_last_error());
        return "the handshake failed" + (reason ? ": " + std::string(reason) : std::string());
    }
    m_tls = std::move(tls);
    return {};
}

void VXEmailStream::write(std::string_view bytes)
{
    m_output += bytes;
    if (m_output.size() >= kSendSize)
        flush();
}

void VXEmailStream::flush()
{
    // `rest` is a view into m_output, which must not change before the loop ends. A transfer may
    // take only a part: if 60 of 100 bytes go out, the next turn starts at the 61st.
    for (std::string_view rest = m_output; !rest.empty();)
        rest.remove_prefix(m_tls ? sendSecurely(rest) : whenReady(m_socket.get(), POLLOUT, m_deadline, [&] {
            return send(m_socket.get(), rest.data(), rest.size(), MSG_NOSIGNAL);
        }));
    // Credentials pass through here too.
    vxCleanseMemory(m_output.data(), m_output.size());
    m_output.clear();
}

std::size_t VXEmailStream::sendSecurely(std::string_view bytes)
{
    const auto piece = static_cast<int>(std::min<std::size_t>(bytes.size(), INT_MAX));
    // A repeated SSL_write must get the same bytes and length as the one that had to wait, so
    // `piece` is fixed outside the call.
    const int sent = whenSecureReady(m_tls.get(), m_socket.get(), m_deadline,
                                     [&] { return SSL_write(m_tls.get(), bytes.data(), piece); });
    // The server has ended the secure conversation, and takes nothing more.
    if (sent == 0)
        vxRaiseSystemError(nullptr, EPIPE);
    return static_cast<std::size_t>(sent);
}

// Returns the next line without its trailing white space. An empty result stands for a blank line
// as well as for a closed connection with nothing left to read.
std::string VXEmailStream::readLine(std::size_t maxLength)
{
    // One block may bring several lines; those after the first stay in m_input for the next calls,
    // which then need not wait.
    while (m_input.find('\n') == m_input.npos && m_input.size() < maxLength) {
        char block[kReceiveSize];
        const std::size_t count =
            m_tls
                ? static_cast<std::size_t>(whenSecureReady(m_tls.get(), m_socket.get(), m_deadline,
                                                           [&] { return SSL_read(m_tls.get(), block, sizeof block); }))
                : whenReady(m_socket.get(), POLLIN, m_deadline,
                            [&] { return recv(m_socket.get(), block, sizeof block, 0); });
        if (count == 0)
            break;
        m_input.append(block, count);
    }
    const std::size_t end = m_input.find('\n');
    // With a `maxLength` of 512, "250 OK\r\n" has its line end at 7, so 8 bytes are taken and 6
    // remain after trimming. Without a line end in the first `maxLength` bytes, that many are
    // taken, or all there are, and the rest begins the next line.
    std::string line = m_input.substr(0, end < maxLength ? end + 1 : maxLength);
    m_input.erase(0, line.size());
    // If nothing but white space is found, the search returns npos, and adding 1 wraps it to 0,
    // which erases the whole line.
    line.erase(line.find_last_not_of(" \t\r\n") + 1);
    return line;
}
