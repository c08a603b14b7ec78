#include "BREVIKC/RunState.h"
#include "BREVIKC/console/Print.h"
#include "BREVIKC/console/Report.h"
#include "BREVIKC/delivery/Delivery.h"
#include "BREVIKC/options/ZipOptions.h"
#include "fs/FileSystem.h"
#include "net/CurlTransfer.h"
#include "strings/NumberText.h"

#include <Arcavel/VXFileName.h>
#include <Arcavel/VXFileStream.h>
#include <Arcavel/VXLocale.h>

#include <algorithm>
#include <chrono>
#include <set>

#include <sys/socket.h>
#include <unistd.h>

namespace {

/// The trace shows these commands without their arguments.
constexpr std::string_view kSecretCommands[] = {"PASS ", "ACCT "};
/// Bytes a second below which the data counts as stalled.
constexpr long kSlowestSpeed = 1;
/// libcurl takes its time-outs as a long; a year is as good as for ever.
constexpr VXUINT32 kLongestWait = 365 * 24 * 3600;

std::string escapePath(std::string_view path)
{
    std::string escaped;
    for (std::size_t slash; (slash = path.find('/')) != path.npos; path.remove_prefix(slash + 1))
        escaped += CurlTransfer::escape(path.substr(0, slash)) + '/';
    return escaped + CurlTransfer::escape(path);
}

/// A remote folder that does not begin with a slash lies in the login folder, "~".
std::string urlOf(const TransferTarget& target, VXCSTR name)
{
    std::string folder = vxNarrow(target.remotePath);
    if (!folder.starts_with('/'))
        folder.insert(0, "/~/");
    if (!folder.ends_with('/'))
        folder += '/';
    return (target.sftp ? "sftp://" : "ftp://") + vxNarrow(target.server) + escapePath(folder + vxNarrow(name));
}

int traceConversation(CURL*, curl_infotype kind, char* data, std::size_t size, void*) noexcept
{
    if (kind != CURLINFO_HEADER_IN && kind != CURLINFO_HEADER_OUT)
        return 0;
    try {
        std::string text(data, size);
        for (const std::string_view command : kSecretCommands) {
            if (kind == CURLINFO_HEADER_OUT && text.starts_with(command))
                text = std::string(command) + "***\n";
        }
        print(VXString((kind == CURLINFO_HEADER_IN ? '<' : '>') + text));
    } catch (...) {
        // The transfer matters more than its trace.
    }
    return 0;
}

std::size_t readFile(char* buffer, std::size_t, std::size_t size, void* file) noexcept
{
    try {
        return static_cast<VXStream*>(file)->read(buffer, static_cast<VXUINT32>(size));
    } catch (...) {
        return CURL_READFUNC_ABORT;
    }
}

/// Ends an upload whose data has stopped moving for the time-out, and one that the user interrupts. libcurl's own limit
/// goes by the speed of the last few seconds, and so notices a server that stopped taking the data several seconds
/// late. Until the first byte has gone, the limits on the connection and on each reply hold instead; for SFTP the watch
/// also ends an SSH handshake, and the wait after the login, that make no progress for as long.
///
/// Once it has ended the upload it cuts the transfer's connections, so that what libcurl still says on them (QUIT, the
/// end of an SSH session) fails at once instead of waiting for the same silent server once more. For that it opens and
/// closes the transfer's sockets itself.
class StallWatch {
public:
    using Clock = std::chrono::steady_clock;

    /// 0 waits for ever. `size` is that of the whole upload.
    StallWatch(VXUINT32 seconds, curl_off_t size, bool secureShell)
        : m_limit(seconds), m_size(size), m_secureShell(secureShell)
    {}

    /// Call last before the transfer is performed.
    void watch(CurlTransfer& transfer)
    {
        m_transfer = &transfer;
        m_lastMove = Clock::now();
        transfer.set(CURLOPT_XFERINFOFUNCTION, check);
        transfer.set(CURLOPT_XFERINFODATA, static_cast<void*>(this));
        transfer.set(CURLOPT_NOPROGRESS, 0L);
        transfer.set(CURLOPT_OPENSOCKETFUNCTION, openSocket);
        transfer.set(CURLOPT_OPENSOCKETDATA, static_cast<void*>(this));
        transfer.set(CURLOPT_CLOSESOCKETFUNCTION, closeSocket);
        transfer.set(CURLOPT_CLOSESOCKETDATA, static_cast<void*>(this));
    }

    /// Why the upload ended, when it was for want of progress; empty otherwise.
    std::string reason(CURLcode result) const
    {
        const std::string limit = std::to_string(m_limit.count());
        // All of it may lie in the buffers of the system while the server still takes none of it.
        if ((m_stalled || result == CURLE_OPERATION_TIMEDOUT) && m_sent == m_size && m_size > 0)
            return "Operation timed out: the server did not confirm the upload within " + limit + " seconds";
        if (m_stalled && m_secureShell && !m_secured)
            return "Operation timed out: the secure connection was not made within " + limit + " seconds";
        if (m_stalled)
            return "Operation timed out: the server took no data for " + limit + " seconds";
        return {};
    }

private:
    /// libcurl's progress function, called about once a second while nothing moves.
    static int check(void* watch, curl_off_t, curl_off_t, curl_off_t, curl_off_t sent) noexcept
    {
        return static_cast<StallWatch*>(watch)->shouldStop(sent) ? 1 : 0;
    }

    static curl_socket_t openSocket(void* watch, curlsocktype, curl_sockaddr* address) noexcept
    {
        const curl_socket_t socket = ::socket(address->family, address->socktype | SOCK_CLOEXEC, address->protocol);
        if (socket != CURL_SOCKET_BAD)
            static_cast<StallWatch*>(watch)->m_sockets.insert(socket);
        return socket;
    }

    static int closeSocket(void* watch, curl_socket_t socket) noexcept
    {
        static_cast<StallWatch*>(watch)->m_sockets.erase(socket);
        return ::close(socket);
    }

    bool shouldStop(curl_off_t sent)
    {
        const Clock::time_point now = Clock::now();
        const bool secured = m_secureShell && m_transfer->isSecured();
        if ((sent == 0 && !m_secureShell) || sent != m_sent || secured != m_secured) {
            m_sent = sent;
            m_secured = secured;
            m_lastMove = now;
        }
        m_stalled = m_stalled || (m_limit.count() > 0 && now - m_lastMove >= m_limit);
        if (!g_abort && !m_stalled)
            return false;
        for (const curl_socket_t socket : m_sockets)
            ::shutdown(socket, SHUT_RDWR);
        return true;
    }

    const std::chrono::seconds m_limit;
    const curl_off_t m_size;
    const bool m_secureShell;
    const CurlTransfer* m_transfer = nullptr;
    curl_off_t m_sent = 0;
    bool m_secured = false;
    Clock::time_point m_lastMove;
    bool m_stalled = false;
    std::set<curl_socket_t> m_sockets;
};

void setSecret(CurlTransfer& transfer, CURLoption option, VXCSTR secret)
{
    VXSimpleSecureBuffer buffer;
    const char* text = vxUnicode2Code(buffer, secret);
    transfer.set(option, text ? text : "");
}

void setLogin(CurlTransfer& transfer, const TransferTarget& target)
{
    if (const std::string user = vxNarrow(target.user); !user.empty())
        transfer.set(CURLOPT_USERNAME, user);
    setSecret(transfer, CURLOPT_PASSWORD, target.password);
    if (!target.account.isEmpty())
        setSecret(transfer, CURLOPT_FTP_ACCOUNT, target.account);

    if (target.sftp) {
        // Without this list libcurl would give the password and the archive to whoever answers.
        VXString knownHosts;
        VX_RAISE_IF(!g_pFileSystem->getUserDirectory(knownHosts), VX_E_FILE_PATH_NOT_FOUND);
        transfer.set(CURLOPT_SSH_KNOWNHOSTS, vxNarrow(knownHosts) + "/.ssh/known_hosts");
    }
}

/// A server that stops answering ends the transfer after `seconds`; 0 waits for ever. One that stops taking the data is
/// seen sooner by StallWatch, which libcurl's limit on slow data only backs up.
void limitWaits(CurlTransfer& transfer, VXUINT32 seconds)
{
    const long limit = static_cast<long>(std::min<VXUINT32>(seconds, kLongestWait));
    transfer.set(CURLOPT_CONNECTTIMEOUT, limit);
    if (limit == 0)
        return;
    transfer.set(CURLOPT_SERVER_RESPONSE_TIMEOUT, limit);
    transfer.set(CURLOPT_LOW_SPEED_LIMIT, kSlowestSpeed);
    transfer.set(CURLOPT_LOW_SPEED_TIME, limit);
}

bool upload(const ZipOptions& options, const TransferTarget& target, VXCSTR path, VXStream* file)
{
    const auto size = static_cast<curl_off_t>(file->seek(0, VX_SEEK_DIR_END));
    file->seek(0, VX_SEEK_DIR_BEGIN);

    // Made first, to outlive the transfer: libcurl closes its sockets through the watch, as late as in its clean-up.
    StallWatch watch(options.getOptInt32(VX_OPT_TIMEOUT), size, target.sftp);
    CurlTransfer transfer;
    transfer.set(CURLOPT_URL, urlOf(target, vxFileNameFindName(path)));
    setLogin(transfer, target);
    limitWaits(transfer, options.getOptInt32(VX_OPT_TIMEOUT));
    transfer.set(CURLOPT_FTP_CREATE_MISSING_DIRS, long{CURLFTP_CREATE_DIR});
    transfer.set(CURLOPT_UPLOAD, 1L);
    transfer.set(CURLOPT_INFILESIZE_LARGE, size);
    transfer.set(CURLOPT_READFUNCTION, readFile);
    transfer.set(CURLOPT_READDATA, file);
    if (options.displayMask & DISPLAY_TRANSFER) {
        transfer.set(CURLOPT_DEBUGFUNCTION, traceConversation);
        transfer.set(CURLOPT_VERBOSE, 1L);
    }
    watch.watch(transfer);

    const CURLcode result = transfer.lookUpHost(urlOf(target, vxFileNameFindName(path)),
                                                options.getOptInt32(VX_OPT_TIMEOUT), [] { return g_abort.load(); })
                                ? transfer.perform()
                                : CURLE_COULDNT_RESOLVE_HOST;
    if (result == CURLE_OK)
        return true;
    const std::string reason = watch.reason(result);
    printErrorFormat(L"FTP Error: %1!t!", reason.empty() ? transfer.errorText() : reason.c_str());
    return false;
}

/// False when the file did not arrive; the reason has been printed, unless it is that the file could not be opened or
/// that there is no libcurl.
bool tryUpload(const ZipOptions& options, const TransferTarget& target, VXCSTR path, VXStream* file)
{
    try {
        return file && upload(options, target, path, file);
    } catch (const VXException&) {
        return false;
    }
}

struct Uploads {
    std::vector<VXString> arrived;
    /// The one that stopped the rest, when it has not been reported yet.
    const VXString* failed = nullptr;
};

/// The files of one archive stop at the first that does not arrive: the rest would be of no use without it. The
/// archives of ArchiveEach go on, each being whole by itself, and each that does not arrive gets its error at once.
/// The files that arrived stay on the server either way.
Uploads performFTP(const ZipOptions& options, const TransferTarget& target, const HeldFiles& files)
{
    Uploads uploads;
    std::vector<VXString>& arrived = uploads.arrived;
    for (std::size_t index = 0; index < files.names().size(); ++index) {
        const VXString& file = files.names()[index];
        if (!tryUpload(options, target, file, files.rewound(index))) {
            if (!options.archiveEach || g_abort) {
                uploads.failed = &file;
                break;
            }
            reportErrorAndGoOn(ERR_CANNOT_TRANSFER, file);
            continue;
        }
        if (arrived.empty())
            printFormat(nullptr, L"Connected to %1!s!\n", target.server);
        printFormat(nullptr, L"Transfering %1!s! to %2!s!\n", file, vxFileNameFindName(file));
        arrived.push_back(file);
    }
    if (!arrived.empty())
        printLine(L"Disconnecting");
    return uploads;
}

} // namespace

std::vector<VXString> uploadInOrder(ZipOptions& options, const HeldFiles& files)
{
    if (!options.isCommand({CMD_FTP, CMD_SFTP}) && options.lastWarning != 0) {
        reportWarning(WARN_TRANSFER_SKIPPED, vx_ui32tow(options.lastWarning));
        return {};
    }
    // A file has arrived when it has reached every server.
    std::vector<VXString> arrived(files.names().begin(), files.names().end());
    for (const TransferTarget& target : options.transfers) {
        if (options.displayMask & DISPLAY_DETAIL)
            printNewLine();
        const Uploads uploads = performFTP(options, target, files);
        if (uploads.failed && g_abort)
            reportError(ERR_USER_ABORT);
        else if (uploads.failed)
            reportError(ERR_CANNOT_TRANSFER, *uploads.failed);
        std::erase_if(arrived, [&](const VXString& file) {
            return std::ranges::find(uploads.arrived, file) == uploads.arrived.end();
        });
    }
    return arrived;
}

bool ftpArchive(ZipOptions& options, VXCSTR, const HeldFiles& files)
{
    return uploadInOrder(options, files).size() == files.names().size();
}
