#include "certs/directories/LdapConnection.h"

#include "core/AsynchronousSignalsHeld.h"
#include "crypto/BaseCert.h"
#include "net/BrokenPipeGuard.h"
#include "net/HostLookup.h"
#include "net/HttpClient.h"

#include <Arcavel/VXFileException.h>
#include <Arcavel/VXNetwork.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>

namespace {

/// What one search may bring back. A look-up is for one person or one key; a directory that sends more is flooding.
constexpr int kMaxEntries = 1000;
constexpr std::size_t kMaxValueBytes = 16 * 1024 * 1024;
/// Room for one entry of that size, with its names.
constexpr ber_len_t kLargestMessage = kMaxValueBytes + 64 * 1024;
constexpr int kSockbufDone = 1;
/// How long a wait for the next message lasts at most, so that an interrupt is seen.
constexpr std::chrono::seconds kLongestWait{1};
constexpr int kNoMessageYet = 0;

/// LDAP_OPT_ON is the address of a variable in the library; any other that is not null means the same.
constexpr int kOn = 1;

/// Kerberos needs nothing from the user beyond the ticket.
int answerNoQuestions(LDAP*, unsigned, void*, void*)
{
    return LDAP_SUCCESS;
}

VXUINT32 portOf(const VXDirectoryAddress& address)
{
    return address.port ? address.port : address.flags & VX_CONNECT_SSL ? VX_PORT_LDAPS : VX_PORT_LDAP;
}

std::string urlOf(const VXDirectoryAddress& address, VXCSTR host)
{
    return (address.flags & VX_CONNECT_SSL ? "ldaps://" : "ldap://") + vxHostAndPort(host, portOf(address));
}

/// The servers to connect to. The library looks names up with the system's own time-outs, which a silent name server
/// makes far longer than the run's; the name is looked up here, within them. A connection that checks the server's
/// name (TLS, Kerberos) is made by name, which the look-up has just shown that the name server answers; any other to
/// each of the addresses found, which asks the name server nothing more. Raises as vxLookUpHost does.
std::string urlsOf(const VXDirectoryAddress& address, std::chrono::steady_clock::time_point deadline)
{
    const std::string host = vxNarrow(address.server, VX_CP_UTF8);
    const VXAddresses found = vxLookUpHost(host, std::to_string(portOf(address)), deadline, vxIsNetworkInterrupted);
    if (address.flags & (VX_CONNECT_SSL | VX_CONNECT_GSS))
        return urlOf(address, address.server);
    std::string urls;
    for (const addrinfo* each = found.get(); each; each = each->ai_next) {
        char numeric[NI_MAXHOST];
        if (getnameinfo(each->ai_addr, each->ai_addrlen, numeric, sizeof numeric, nullptr, 0, NI_NUMERICHOST) != 0)
            continue;
        const std::string url = urlOf(address, VXString(numeric));
        if (urls.find(url) == urls.npos)
            urls += (urls.empty() ? "" : " ") + url;
    }
    return urls.empty() ? urlOf(address, address.server) : urls;
}

/// Whether the library has started, waiting for that until `deadline` at most. When it starts, the library looks up
/// this machine's own name with the system's time-outs, which a silent name server makes far longer than the run's.
/// It is started once, on a thread of its own that takes no asynchronous signals, and goes on in the background when
/// it is given up; the library is not used meanwhile, for it would wait for that start.
bool hasStarted(const LdapLibrary& ldap, std::chrono::steady_clock::time_point deadline)
{
    struct Start {
        std::mutex lock;
        std::condition_variable over;
        bool done = false;
    };
    static Start* const start = [&ldap] {
        auto state = std::make_unique<Start>();
        const AsynchronousSignalsHeld held;
        try {
            std::thread([&ldap, state = state.get()] {
                int version = 0;
                ldap.ldap_get_option(nullptr, LDAP_OPT_PROTOCOL_VERSION, &version);
                const std::scoped_lock held(state->lock);
                state->done = true;
                state->over.notify_all();
            }).detach();
        } catch (const std::system_error&) {
            state->done = true;
        }
        // The thread may outlive every caller.
        return state.release();
    }();
    std::unique_lock held(start->lock);
    while (!start->done) {
        const auto now = std::chrono::steady_clock::now();
        if (now >= deadline || vxIsNetworkInterrupted())
            return false;
        start->over.wait_until(held, std::min<std::chrono::steady_clock::time_point>(deadline, now + kLongestWait));
    }
    return true;
}

} // namespace

const LdapLibrary& LdapLibrary::get()
{
    // Never unloaded, so that connections may be closed at any time up to the end of the process.
    static const LdapLibrary* const instance = std::make_unique<LdapLibrary>().release();
    return *instance;
}

void LdapConnection::Unbind::operator()(LDAP* handle) const
{
    const BrokenPipeGuard guard;
    LdapLibrary::get().ldap_unbind_ext(handle, nullptr, nullptr);
}

VXINT32 LdapConnection::open(const VXDirectoryAddress& address, VXCSTR caFile)
{
    const BrokenPipeGuard guard;
    // The library's default server is not used for a secure connection, which it might not be.
    const bool ssl = address.flags & VX_CONNECT_SSL;
    m_timeout.tv_sec = address.timeout ? address.timeout : vxGetNetworkTimeout();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(m_timeout.tv_sec);
    if (!hasStarted(m_ldap, deadline))
        return vxIsNetworkInterrupted() ? LDAP_USER_CANCELLED : LDAP_TIMEOUT;
    std::string urls;
    if (!address.server.isEmpty()) {
        try {
            urls = urlsOf(address, deadline);
        } catch (const VXException& failure) {
            if (failure.getStatus() == VX_E_ABORT)
                return LDAP_USER_CANCELLED;
            const auto* file = dynamic_cast<const VXFileException*>(&failure);
            return file && file->getSystemError() == ETIMEDOUT ? LDAP_TIMEOUT : LDAP_SERVER_DOWN;
        }
    } else if (ssl) {
        urls = urlOf(address, address.server);
    }
    LDAP* handle = nullptr;
    VXINT32 result = m_ldap.ldap_initialize(&handle, urls.empty() ? nullptr : urls.c_str());
    m_handle.reset(handle);
    if (!address.base.isEmpty())
        m_bases = {vxNarrow(address.base, VX_CP_UTF8)};

    if (result == LDAP_SUCCESS)
        result = configure(address);
    if (result == LDAP_SUCCESS && ssl)
        result = configureTLS(caFile);
    return result == LDAP_SUCCESS ? logIn(address) : result;
}

VXBOOL LdapConnection::setOption(int option, const void* value)
{
    return m_ldap.ldap_set_option(m_handle.get(), option, value) == LDAP_OPT_SUCCESS;
}

VXINT32 LdapConnection::configure(const VXDirectoryAddress& address)
{
    constexpr int kVersion = LDAP_VERSION3;
    const bool done = setOption(LDAP_OPT_PROTOCOL_VERSION, &kVersion) &&
                      setOption(LDAP_OPT_NETWORK_TIMEOUT, &m_timeout) && setOption(LDAP_OPT_TIMEOUT, &m_timeout) &&
                      setOption(LDAP_OPT_REFERRALS, address.flags & VX_CONNECT_NO_REFERRALS ? LDAP_OPT_OFF : &kOn);
    // The library would take in one message of any size that the server announces.
    Sockbuf* connection = nullptr;
    ber_len_t largest = kLargestMessage;
    const bool bounded = m_ldap.ldap_get_option(m_handle.get(), LDAP_OPT_SOCKBUF, &connection) == LDAP_OPT_SUCCESS &&
                         connection &&
                         m_ldap.ber_sockbuf_ctrl(connection, LBER_SB_OPT_SET_MAX_INCOMING, &largest) == kSockbufDone;
    return done && bounded ? LDAP_SUCCESS : LDAP_LOCAL_ERROR;
}

VXINT32 LdapConnection::configureTLS(VXCSTR caFile)
{
    constexpr int kDemand = LDAP_OPT_X_TLS_DEMAND;
    constexpr int kAsClient = 0;
    // Only when it connects asynchronously does the library apply the time-out to the handshake.
    bool done = setOption(LDAP_OPT_CONNECT_ASYNC, &kOn);
    // A context of its own, so that no system-wide setting can switch the verification off. It starts out blank.
    done = done && setOption(LDAP_OPT_X_TLS_REQUIRE_CERT, &kDemand);
    for (const int option :
         {LDAP_OPT_X_TLS_CACERTFILE, LDAP_OPT_X_TLS_CACERTDIR, LDAP_OPT_X_TLS_CERTFILE, LDAP_OPT_X_TLS_KEYFILE}) {
        char* systemWide = nullptr;
        m_ldap.ldap_get_option(nullptr, option, &systemWide);
        const std::unique_ptr<char, void (*)(void*)> owner(systemWide, m_ldap.ldap_memfree);
        done = done && setOption(option, systemWide);
    }
    if (VXString::length(caFile) > 0)
        done = done && setOption(LDAP_OPT_X_TLS_CACERTFILE, vxNarrow(caFile).c_str());
    return done && setOption(LDAP_OPT_X_TLS_NEWCTX, &kAsClient) ? LDAP_SUCCESS : LDAP_LOCAL_ERROR;
}

VXINT32 LdapConnection::logIn(const VXDirectoryAddress& address)
{
    if (address.flags & VX_CONNECT_GSS)
        return m_ldap.ldap_sasl_interactive_bind_s(m_handle.get(), nullptr, "GSSAPI", nullptr, nullptr, LDAP_SASL_QUIET,
                                                   answerNoQuestions, nullptr);
    VXSimpleSecureBuffer password;
    VXUINT32 length = 0;
    address.password.convertToMultiByte(password, &length, VX_CP_UTF8);
    berval credentials{length, password.chars()};
    return m_ldap.ldap_sasl_bind_s(m_handle.get(), vxNarrow(address.user, VX_CP_UTF8).c_str(), LDAP_SASL_SIMPLE,
                                   &credentials, nullptr, nullptr, nullptr);
}

VXINT32 LdapConnection::findBases()
{
    constexpr const char* kNamingContexts[] = {"namingContexts"};
    std::vector<VXBuffer> contexts;
    const VXINT32 result = searchBelow("", LDAP_SCOPE_BASE, "(objectClass=*)", kNamingContexts, contexts);
    for (const VXBuffer& context : contexts)
        m_bases.emplace_back(context.begin(), context.end());
    if (result == LDAP_SUCCESS && m_bases.empty())
        m_bases.emplace_back();
    return result;
}

VXINT32 LdapConnection::search(const std::string& filter, std::span<const char* const> attributes,
                               std::vector<VXBuffer>& values)
{
    const BrokenPipeGuard guard;
    VXINT32 result = m_bases.empty() ? findBases() : LDAP_SUCCESS;
    for (auto base = m_bases.begin(); result == LDAP_SUCCESS && base != m_bases.end(); ++base)
        result = searchBelow(*base, LDAP_SCOPE_SUBTREE, filter, attributes, values);
    return result;
}

VXINT32 LdapConnection::searchBelow(const std::string& base, int scope, const std::string& filter,
                                    std::span<const char* const> attributes, std::vector<VXBuffer>& values)
{
    std::vector<const char*> wanted(attributes.begin(), attributes.end());
    wanted.push_back(nullptr);
    LDAP* handle = m_handle.get();
    int id = 0;
    VXINT32 result =
        m_ldap.ldap_search_ext(handle, base.c_str(), scope, filter.c_str(), const_cast<char**>(wanted.data()), false,
                               nullptr, nullptr, &m_timeout, kMaxEntries, &id);
    if (result != LDAP_SUCCESS)
        return result;

    // The server is told the limits, but need not keep to them.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(m_timeout.tv_sec);
    std::vector<VXBuffer> found;
    std::size_t bytes = 0;
    for (int entries = 0;;) {
        const auto left = deadline - std::chrono::steady_clock::now();
        if (left <= left.zero() || vxIsNetworkInterrupted()) {
            result = left <= left.zero() ? LDAP_TIMEOUT : LDAP_USER_CANCELLED;
            break;
        }
        const auto wait =
            std::chrono::duration_cast<std::chrono::microseconds>(std::min<decltype(left)>(left, kLongestWait));
        timeval waitFor{0, static_cast<suseconds_t>(wait.count())};
        LDAPMessage* message = nullptr;
        errno = 0;
        const int type = m_ldap.ldap_result(handle, id, LDAP_MSG_ONE, &waitFor, &message);
        const std::unique_ptr<LDAPMessage, int (*)(LDAPMessage*)> owner(message, m_ldap.ldap_msgfree);
        if (type == kNoMessageYet)
            continue;
        if (type < 0) {
            // The library drops the connection when a message is larger than it was allowed to take.
            const bool tooLarge = errno == ERANGE;
            m_ldap.ldap_get_option(handle, LDAP_OPT_RESULT_CODE, &result);
            return tooLarge ? LDAP_SIZELIMIT_EXCEEDED : result == LDAP_SUCCESS ? LDAP_SERVER_DOWN : result;
        }
        if (type == LDAP_RES_SEARCH_RESULT) {
            if (m_ldap.ldap_parse_result(handle, message, &result, nullptr, nullptr, nullptr, nullptr, 0) !=
                LDAP_SUCCESS)
                result = LDAP_DECODING_ERROR;
            if (result == LDAP_SUCCESS)
                std::ranges::move(found, std::back_inserter(values));
            return result;
        }
        if (type != LDAP_RES_SEARCH_ENTRY)
            continue;
        for (const char* attribute : attributes) {
            const std::unique_ptr<berval*, void (*)(berval**)> got(
                m_ldap.ldap_get_values_len(handle, message, attribute), m_ldap.ldap_value_free_len);
            for (berval** value = got.get(); value && *value; ++value) {
                bytes += (*value)->bv_len;
                found.emplace_back(vxBytes((*value)->bv_val, (*value)->bv_len));
            }
        }
        if (++entries > kMaxEntries || bytes > kMaxValueBytes) {
            result = LDAP_SIZELIMIT_EXCEEDED;
            break;
        }
    }
    m_ldap.ldap_abandon_ext(handle, id, nullptr, nullptr);
    return result;
}

std::string LdapConnection::escape(VXCSTR text)
{
    constexpr std::string_view kSpecial = "*()\\";
    std::string escaped;
    for (const char character : vxNarrow(text, VX_CP_UTF8)) {
        if (kSpecial.find(character) == kSpecial.npos)
            escaped += character;
        else
            escaped += "\\" + vxNarrow(vxHexText(vxBytes(&character, 1)));
    }
    return escaped;
}

VXString vxGetLdapErrorText(VXINT32 result)
{
    return VXString(LdapLibrary::get().ldap_err2string(result));
}
