/*
 * Resolves a host name with glibc's asynchronous `getaddrinfo_a`, polling so that a deadline or an
 * interrupt can end the wait. A request given up is either cancelled, freed or kept for good by
 * `abandon`.
 */
#include "net/HostLookup.h"

#include <Arcavel/VXFileException.h>

#include <cerrno>
#include <mutex>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// `request` points into the other members, so the object must stay in place; moving the
// `unique_ptr` moves only the pointer.
struct Lookup {
    std::string host;
    std::string service;
    addrinfo hints{.ai_family = AF_UNSPEC, .ai_socktype = SOCK_STREAM};
    gaicb request{};
};

/// A look-up that cannot be called off goes on using its request, which must then last as long as the process.
void abandon(std::unique_ptr<Lookup> lookup)
{
    static std::mutex guard;
    static std::vector<std::unique_ptr<Lookup>> running;
    if (gai_cancel(&lookup->request) == EAI_NOTCANCELED) {
        const std::scoped_lock lock(guard);
        // Never removed again, since the system may still write to it.
        running.push_back(std::move(lookup));
    } else if (gai_error(&lookup->request) == 0) {
        // The look-up finished just before it was given up, so its result has no other owner.
        freeaddrinfo(lookup->request.ar_result);
    }
}

} // namespace

VXAddresses vxLookUpHost(const std::string& host, const std::string& port,
                         const std::optional<Clock::time_point>& deadline, const std::function<bool()>& interrupted)
{
    // Short enough that an interrupt is seen at once, although it does not end the wait itself.
    constexpr auto kLongestWait = std::chrono::milliseconds(100);
    auto lookup = std::make_unique<Lookup>(Lookup{.host = host, .service = port});
    lookup->request = {
        .ar_name = lookup->host.c_str(), .ar_service = lookup->service.c_str(), .ar_request = &lookup->hints};
    gaicb* requests[] = {&lookup->request};
    VX_RAISE_IF(getaddrinfo_a(GAI_NOWAIT, requests, 1, nullptr) != 0, VX_E_FILE_CANNOT_CONNECT);

    int status = 0;
    while ((status = gai_error(&lookup->request)) == EAI_INPROGRESS) {
        const Clock::time_point now = Clock::now();
        const bool stopped = interrupted && interrupted();
        // An interrupt wins over a deadline that has passed too.
        if (stopped || (deadline && now >= *deadline)) {
            abandon(std::move(lookup));
            VX_RAISE_IF(stopped, VX_E_ABORT);
            vxRaiseFile(VX_E_FILE_CANNOT_CONNECT, nullptr, ETIMEDOUT);
        }
        // The deadline is still ahead here, so the wait is positive and at most 100 ms, which fits
        // in `tv_nsec` alone: 30 ms left gives 30,000,000.
        const auto wait = std::chrono::duration_cast<std::chrono::nanoseconds>(
            deadline ? std::min<Clock::duration>(*deadline - now, kLongestWait) : kLongestWait);
        const timespec left{.tv_sec = 0, .tv_nsec = wait.count()};
        // The result is not needed, as the loop asks for the status again.
        gai_suspend(requests, 1, &left);
    }
    VX_RAISE_IF(status != 0, VX_E_FILE_CANNOT_CONNECT);
    return VXAddresses(lookup->request.ar_result, freeaddrinfo);
}
