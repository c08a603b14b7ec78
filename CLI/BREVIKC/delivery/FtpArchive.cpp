#include "BREVIKC/RunState.h"
#include "BREVIKC/console/Print.h"
#include "BREVIKC/console/Report.h"
#include "BREVIKC/delivery/Delivery.h"
#include "BREVIKC/options/ZipOptions.h"
#include "core/ShownText.h"
#include "fs/FileSystem.h"
#include "net/CurlTransfer.h"
#include "strings/NumberText.h"

#include <Arcavel/VXFileException.h>
#include <Arcavel/VXFileName.h>
#include <Arcavel/VXFileStream.h>
#include <Arcavel/VXLocale.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <optional>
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
std::string remotePathOf(const TransferTarget& target, VXCSTR name)
{
    std::string folder = vxNarrow(target.remotePath);
    if (!folder.starts_with('/'))
        folder.insert(0, "/~/");
    if (!folder.ends_with('/'))
        folder += '/';
    return folder + vxNarrow(name);
}

std::string urlOf(const TransferTarget& target, VXCSTR name)
{
    return (target.sftp ? "sftp://" : "ftp://") + vxNarrow(target.server) + escapePath(remotePathOf(target, name));
}

/// A path as the commands of an SFTP session take it, where a blank would end it: quoted, as libcurl reads it. One in
/// the login folder is given from there, where the session starts.
std::string quotedForSftp(std::string_view path)
{
    constexpr std::string_view kLoginFolder = "/~/";
    if (path.starts_with(kLoginFolder))
        path.remove_prefix(kLoginFolder.size());
    std::string quoted = "\"";
    for (const char character : path)
        quoted += character == '"' || character == '\\' ? std::string{'\\', character} : std::string(1, character);
    return quoted + '"';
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
        // What the server says may hold control characters, which would reach the terminal.
        print(vxShownText(VXString((kind == CURLINFO_HEADER_IN ? '<' : '>') + text).view(), true));
    } catch (...) {
        // The transfer matters more than its trace.
    }
    return 0;
}

/// What libcurl reads of a held file: as many bytes as it had when it was opened, and no more.
struct Sending {
    VXStream* file;
    VXUINT64 left;
    VXUINT64 read = 0;
    /// The file ended before that, or could not be read; the transfer is then broken off.
    bool ended = false;
    VXString readFailure;
};

std::size_t readFile(char* buffer, std::size_t, std::size_t size, void* data) noexcept
{
    Sending& sending = *static_cast<Sending*>(data);
    try {
        const auto wanted = static_cast<VXUINT32>(std::min<VXUINT64>(size, sending.left));
        if (wanted == 0)
            return 0;
        const VXUINT32 count = sending.file->read(buffer, wanted);
        sending.left -= count;
        sending.read += count;
        sending.ended = count == 0;
        // libcurl would take an early end for the end of the file, and the server would keep what came before it.
        return count == 0 ? CURL_READFUNC_ABORT : count;
    } catch (const VXFileException& failure) {
        const int error = static_cast<int>(failure.getSystemError());
        sending.readFailure = error != 0 ? VXString(std::strerror(error)) : VXString(L"it could not be read");
    } catch (...) {
        sending.readFailure = L"it could not be read";
    }
    sending.ended = true;
    return CURL_READFUNC_ABORT;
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

VXCSTR protocolOf(const TransferTarget& target)
{
    return target.sftp ? L"SFTP" : L"FTP";
}

/// Sets what every connection to the server gets: the login, the limits on waiting, and the trace.
void prepare(CurlTransfer& transfer, const ZipOptions& options, const TransferTarget& target, VXCSTR name)
{
    transfer.set(CURLOPT_URL, urlOf(target, name));
    setLogin(transfer, target);
    limitWaits(transfer, options.getOptInt32(VX_OPT_TIMEOUT));
    if (options.displayMask & DISPLAY_TRANSFER) {
        transfer.set(CURLOPT_DEBUGFUNCTION, traceConversation);
        transfer.set(CURLOPT_VERBOSE, 1L);
    }
}

/// Removes the file `name` that an upload left on the server, where it would stand for the archive. Returns why that
/// could not be done; empty once it is gone.
VXString removeFromServer(const ZipOptions& options, const TransferTarget& target, VXCSTR name)
{
    try {
        CurlTransfer transfer;
        prepare(transfer, options, target, name);
        transfer.set(CURLOPT_NOBODY, 1L);
        transfer.setList(CURLOPT_POSTQUOTE,
                         {target.sftp ? "rm " + quotedForSftp(remotePathOf(target, name)) : "DELE " + vxNarrow(name)});
        const bool found = transfer.lookUpHost(urlOf(target, name), options.getOptInt32(VX_OPT_TIMEOUT),
                                               [] { return g_abort.load(); });
        if (found && transfer.perform() == CURLE_OK)
            return {};
        return VXString(transfer.errorText());
    } catch (const VXException& failure) {
        return vxGetErrorMessage(failure.getStatus());
    }
}

/// What became of the part of a file that was sent before its change was seen.
VXString withWhatWasSent(const ZipOptions& options, const TransferTarget& target, const VXString& path,
                         const VXString& why)
{
    const VXString refusal = removeFromServer(options, target, vxFileNameFindName(path));
    if (refusal.isEmpty())
        return why + L"; what was sent of it was removed from the server";
    return why + L"; what was sent of it stays on the server, which did not remove it: " + refusal;
}

/// Uploads the file at `index` of `files`. Returns nothing when it has arrived whole, as it was opened; else the cause,
/// for the error that names the file. A cause that the server or libcurl gave has been printed.
std::optional<VXString> upload(const ZipOptions& options, const TransferTarget& target, const HeldFiles& files,
                               std::size_t index)
{
    const VXString& path = files.names()[index];
    VXStream* const file = files.rewound(index);
    if (VXString why = files.whyNotAsOpened(index); !why.isEmpty())
        return why;
    const VXUINT64 size = files.size(index);
    Sending sending{file, size};

    // Made first, to outlive the transfer: libcurl closes its sockets through the watch, as late as in its clean-up.
    StallWatch watch(options.getOptInt32(VX_OPT_TIMEOUT), static_cast<curl_off_t>(size), target.sftp);
    CurlTransfer transfer;
    prepare(transfer, options, target, vxFileNameFindName(path));
    transfer.set(CURLOPT_FTP_CREATE_MISSING_DIRS, long{CURLFTP_CREATE_DIR});
    transfer.set(CURLOPT_UPLOAD, 1L);
    transfer.set(CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(size));
    transfer.set(CURLOPT_READFUNCTION, readFile);
    transfer.set(CURLOPT_READDATA, static_cast<void*>(&sending));
    watch.watch(transfer);

    const CURLcode result = transfer.lookUpHost(urlOf(target, vxFileNameFindName(path)),
                                                options.getOptInt32(VX_OPT_TIMEOUT), [] { return g_abort.load(); })
                                ? transfer.perform()
                                : CURLE_COULDNT_RESOLVE_HOST;
    // What the server took is judged by the file, whatever the server says of it: it may have taken a file that was
    // cut as a whole one, and a change explains a transfer that was broken off.
    const bool readAll = sending.ended || result == CURLE_OK;
    if (VXString why = files.whyNotAsOpened(index, readAll ? std::optional(sending.read) : std::nullopt);
        !why.isEmpty()) {
        // The server may keep what it took under the archive's name, as if it were the archive.
        if (sending.read > 0 && !g_abort)
            return withWhatWasSent(options, target, path, why);
        return why;
    }
    if (!sending.readFailure.isEmpty())
        return sending.readFailure;
    if (result == CURLE_OK)
        return std::nullopt;
    const std::string reason = watch.reason(result);
    printErrorFormat(target.sftp ? L"SFTP Error: %1!t!" : L"FTP Error: %1!t!",
                     reason.empty() ? transfer.errorText() : reason.c_str());
    return L"by " + VXString(protocolOf(target)) + L" to " + target.server;
}

/// `upload`, with the reason for one that could not even be tried.
std::optional<VXString> tryUpload(const ZipOptions& options, const TransferTarget& target, const HeldFiles& files,
                                  std::size_t index)
{
    try {
        return upload(options, target, files, index);
    } catch (const VXException& failure) {
        // Such as no libcurl to be loaded.
        return L"by " + VXString(protocolOf(target)) + L" to " + target.server + L": " +
               vxGetErrorMessage(failure.getStatus());
    }
}

/// Tells which server the files go to, as the uploads move from one to another: each file has a connection of its
/// own, but those that follow each other to one server are told as one.
class ServerLines {
public:
    explicit ServerLines(const ZipOptions& options) : m_options(options) {}

    /// Before the first upload to `target`.
    void begin(const TransferTarget& target)
    {
        if ((m_options.displayMask & DISPLAY_DETAIL) && m_begun.insert(&target).second)
            printNewLine();
    }

    void arrived(const TransferTarget& target, const VXString& file)
    {
        if (m_connected != &target) {
            end();
            printFormat(nullptr, L"Connected to %1!s!\n", target.server);
            m_connected = &target;
        }
        printFormat(nullptr, L"Transfering %1!s! to %2!s!\n", file, vxFileNameFindName(file));
    }

    void end()
    {
        if (std::exchange(m_connected, nullptr))
            printLine(L"Disconnecting");
    }

private:
    const ZipOptions& m_options;
    std::set<const TransferTarget*> m_begun;
    const TransferTarget* m_connected = nullptr;
};

/// The files of one archive stop at the first that does not arrive: the rest would be of no use without it. The files
/// that arrived stay on the server either way. Under ArchiveEach each archive is whole by itself, and each file that
/// does not arrive gets its error at once; otherwise the first ends the run. Returns those of the archive's files that
/// arrived at every server.
std::vector<VXString> uploadArchive(ZipOptions& options, const HeldFiles& files, std::size_t archive,
                                    ServerLines& lines)
{
    const auto indexes = files.filesOf(archive);
    if (indexes.empty())
        return {};
    // The files before it have arrived at every server so far.
    std::size_t firstLost = indexes.back() + 1;
    for (const TransferTarget& target : options.transfers) {
        lines.begin(target);
        for (const std::size_t index : indexes) {
            const VXString& file = files.names()[index];
            const std::optional<VXString> failure = tryUpload(options, target, files, index);
            if (!failure) {
                lines.arrived(target, file);
                continue;
            }
            firstLost = std::min(firstLost, index);
            if (g_abort) {
                lines.end();
                reportError(ERR_USER_ABORT);
            } else if (options.archiveEach) {
                reportErrorAndGoOn(ERR_CANNOT_TRANSFER, file + L" (" + *failure + L")");
            } else {
                lines.end();
                reportError(ERR_CANNOT_TRANSFER, file + L" (" + *failure + L")");
            }
            break;
        }
    }
    return {files.names().begin() + static_cast<std::ptrdiff_t>(indexes.front()),
            files.names().begin() + static_cast<std::ptrdiff_t>(firstLost)};
}

} // namespace

std::vector<VXString> uploadInOrder(ZipOptions& options, HeldFiles& files)
{
    if (!options.isCommand({CMD_FTP, CMD_SFTP}) && options.lastWarning != 0) {
        reportWarning(WARN_TRANSFER_SKIPPED, vx_ui32tow(options.lastWarning));
        return {};
    }
    ServerLines lines(options);
    std::vector<VXString> arrived;
    for (std::size_t archive = 0; archive < files.archiveCount(); ++archive) {
        files.hold(archive);
        const std::vector<VXString> whole = uploadArchive(options, files, archive, lines);
        arrived.insert(arrived.end(), whole.begin(), whole.end());
    }
    lines.end();
    return arrived;
}

bool ftpArchive(ZipOptions& options, VXCSTR, HeldFiles& files)
{
    return uploadInOrder(options, files).size() == files.names().size();
}
