/*
 * Serves canned HTTP replies to code under test, on the loopback interface only. The listener
 * takes a port in its constructor, and the server's thread then accepts, answers and closes one
 * connection after another until the destructor shuts the socket down.
 */
#include "support/LoopbackHttpServer.h"

#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

LoopbackListener::LoopbackListener() : m_descriptor(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0))
{
    // The port is left at zero, so bind picks a free one, and getsockname then reads back which it
    // was.
    sockaddr_in address{.sin_family = AF_INET, .sin_addr = {htonl(INADDR_LOOPBACK)}};
    socklen_t size = sizeof address;
    auto* generic = reinterpret_cast<sockaddr*>(&address);
    EXPECT_TRUE(bind(m_descriptor, generic, size) == 0 && listen(m_descriptor, SOMAXCONN) == 0 &&
                getsockname(m_descriptor, generic, &size) == 0);
    m_port = ntohs(address.sin_port);
}

LoopbackListener::~LoopbackListener()
{
    close(m_descriptor);
}

LoopbackHttpServer::LoopbackHttpServer(Handler handler) : m_handler(std::move(handler))
{
    // Keeps clients that honour this variable from sending loopback requests to a proxy.
    setenv("no_proxy", "127.0.0.1", 1);
    m_thread = std::thread([this] {
        for (int connection; (connection = accept4(m_listener.descriptor(), nullptr, nullptr, SOCK_CLOEXEC)) >= 0;
             close(connection))
            answer(connection);
    });
}

LoopbackHttpServer::~LoopbackHttpServer()
{
    // Shutting down makes the blocked accept4 fail, which ends the loop; without it, join would
    // wait forever. The descriptor itself is closed later, by the listener's destructor.
    shutdown(m_listener.descriptor(), SHUT_RDWR);
    m_thread.join();
}

void LoopbackHttpServer::answer(int connection) const
{
    std::string head;
    // Reading byte by byte stops exactly after the blank line, so the body is left whole for recv.
    for (char character; !head.ends_with("\r\n\r\n"); head += character) {
        if (read(connection, &character, 1) != 1)
            return;
    }
    const std::string lengthHeader = "Content-Length: ";
    const std::size_t length = head.find(lengthHeader);
    // stoul stops at the carriage return, so "Content-Length: 12" gives a body of 12 bytes;
    // without the header it is empty.
    std::string body(length == head.npos ? 0 : std::stoul(head.substr(length + lengthHeader.size())), '\0');
    if (!body.empty() && recv(connection, body.data(), body.size(), MSG_WAITALL) < 0)
        return;

    const Reply reply = m_handler(head, body);
    const std::string text = "HTTP/1.0 " + std::to_string(reply.status) + " Status\r\n" + lengthHeader +
                             std::to_string(reply.body.size()) + "\r\n\r\n" + reply.body;
    // MSG_NOSIGNAL keeps a client that has already hung up from killing the test process with
    // SIGPIPE.
    send(connection, text.data(), text.size(), MSG_NOSIGNAL);
}
