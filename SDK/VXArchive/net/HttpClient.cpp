/*
 * Performs a single HTTP exchange and returns either a whole answer or an empty response with
 * status 0. `vxHttpRequest` sets up a `CurlTransfer`, resolves the host and runs the transfer,
 * while call-backs collect the body and watch for an interrupt. The time-out and the interrupt
 * flag are process-wide atomics that other threads may change meanwhile.
 */
#include "net/HttpClient.h"

#include "net/BrokenPipeGuard.h"
#include "net/CurlTransfer.h"

#include <Arcavel/VXNetwork.h>
#include <Arcavel/VXSession.h>

#include <algorithm>
#include <chrono>

namespace {

constexpr std::size_t kLargestAnswer = 16 * 1024 * 1024;
constexpr int kGoOn = 0;
constexpr int kStop = 1;

std::atomic<VXUINT32> g_timeout = VX_NETWORK_TIMEOUT_SECONDS;
// Points to the caller's flag, which must outlive its use here; null means that nothing can
// interrupt.
std::atomic<const std::atomic<bool>*> g_interrupt = nullptr;

/// libcurl calls it at least once a second, also while the server is silent.
int checkInterrupt(void*, curl_off_t, curl_off_t, curl_off_t, curl_off_t) noexcept
{
    return vxIsNetworkInterrupted() ? kStop : kGoOn;
}

/// Any other result than the size given ends the transfer.
std::size_t receive(char* data, std::size_t, std::size_t size, void* target) noexcept
{
    auto& body = *static_cast<VXBuffer*>(target);
    // Checked before appending, so the body never grows past the limit.
    if (body.size() + size > kLargestAnswer)
        return 0;
    try {
        body.appendData(vxBytes(data, size));
        return size;
    } catch (const VXException&) {
        // An exception must not pass through libcurl's C code.
        return 0;
    }
}

// Without a content type the request stays a GET and `body` is ignored.
void setBody(CurlTransfer& transfer, const HttpRequest& request)
{
    if (!request.contentType)
        return;
    transfer.setHeaders({std::string("Content-Type: ") + request.contentType});
    // The size is given because the body may hold zero bytes. libcurl does not copy the data, so
    // `request` must last until the transfer ends.
    transfer.set(CURLOPT_POSTFIELDSIZE, static_cast<long>(request.body.size()));
    // An empty body is sent as "", since null would make libcurl ask a read call-back for the
    // data.
    transfer.set(CURLOPT_POSTFIELDS, request.body.empty() ? "" : static_cast<const void*>(request.body.data()));
}

void setLogin(CurlTransfer& transfer, const HttpRequest& request)
{
    if (request.user.isEmpty())
        return;
    VXSimpleSecureBuffer password;
    // libcurl copies both strings, so the temporaries may go after each call.
    transfer.set(CURLOPT_USERNAME, vxNarrow(request.user, VX_CP_UTF8).c_str());
    transfer.set(CURLOPT_PASSWORD, request.password.convertToMultiByte(password, nullptr, VX_CP_UTF8));
}

} // namespace

HttpResponse vxHttpRequest(VXSession* session, const HttpRequest& request)
{
    if (vxIsNetworkInterrupted())
        return {};
    // Declared before the transfer and so destroyed after it, which covers writes made while the
    // connection is closed.
    const BrokenPipeGuard guard;
    HttpResponse response;
    CurlTransfer transfer;
    transfer.set(CURLOPT_URL, request.url.c_str());
    transfer.set(CURLOPT_PROTOCOLS_STR, "http,https");
    transfer.set(CURLOPT_NOSIGNAL, 1L);
    // The progress call-back, and with it the interrupt check, runs only when this is 0.
    transfer.set(CURLOPT_NOPROGRESS, 0L);
    transfer.set(CURLOPT_XFERINFOFUNCTION, checkInterrupt);
    transfer.set(CURLOPT_WRITEFUNCTION, receive);
    transfer.set(CURLOPT_WRITEDATA, &response.body);
    if (const std::string caFile = vxNarrow(session ? session->getPath(VX_SESSION_PATH_CA_FILE) : nullptr);
        !caFile.empty())
        transfer.set(CURLOPT_CAINFO, caFile.c_str());
    setLogin(transfer, request);
    setBody(transfer, request);

    // The time-out is for the whole exchange, the look-up of the server's name included.
    const VXUINT32 timeout = request.timeout ? request.timeout : vxGetNetworkTimeout();
    // The look-up's time is taken off what the transfer gets: of 30 seconds, 2500 ms spent leave
    // 27500 ms.
    const auto started = std::chrono::steady_clock::now();
    try {
        if (!transfer.lookUpHost(request.url, timeout, vxIsNetworkInterrupted))
            return {};
    } catch (const VXException&) {
        return {};
    }
    const auto spent =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started);
    // At least 1, because 0 would mean no time-out to libcurl.
    constexpr long kLeastLeft = 1;
    constexpr long kPerSecond = 1000;
    transfer.set(CURLOPT_TIMEOUT_MS, std::max(kLeastLeft, static_cast<long>(timeout) * kPerSecond - spent.count()));
    if (transfer.perform() != CURLE_OK)
        return {};
    response.status = transfer.responseCode();
    return response;
}

std::string vxHostAndPort(VXCSTR host, VXUINT32 port)
{
    const std::string name = vxNarrow(host, VX_CP_UTF8);
    // A colon within the name can only mean an IPv6 address; one already in brackets is left as it
    // is.
    const bool bareIPv6 = name.find(':') != name.npos && !name.starts_with('[');
    return (bareIPv6 ? "[" + name + "]" : name) + ":" + std::to_string(port);
}

void vxSetNetworkTimeout(VXUINT32 seconds)
{
    // 0 brings back the default of 30 seconds.
    g_timeout = seconds ? seconds : VX_NETWORK_TIMEOUT_SECONDS;
}

VXUINT32 vxGetNetworkTimeout()
{
    return g_timeout;
}

void vxSetNetworkInterrupt(const std::atomic<bool>* flag)
{
    g_interrupt = flag;
}

bool vxIsNetworkInterrupted()
{
    // Read once, so that a change to null between the test and the use does no harm.
    const std::atomic<bool>* flag = g_interrupt;
    return flag && *flag;
}
