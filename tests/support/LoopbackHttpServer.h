#pragma once

#include <functional>
#include <string>
#include <thread>

/// A listening TCP socket on a free port of 127.0.0.1.
class LoopbackListener {
public:
    LoopbackListener();
    LoopbackListener(const LoopbackListener&) = delete;
    LoopbackListener& operator=(const LoopbackListener&) = delete;
    ~LoopbackListener();

    int descriptor() const { return m_descriptor; }
    unsigned port() const { return m_port; }

private:
    int m_descriptor;
    unsigned m_port;
};

/// Answers HTTP requests, one at a time, on a thread of its own.
class LoopbackHttpServer {
public:
    struct Reply {
        std::string body;
        int status = 200;
    };
    /// `head` is the request line and the headers.
    using Handler = std::function<Reply(const std::string& head, const std::string& body)>;

    explicit LoopbackHttpServer(Handler handler);
    ~LoopbackHttpServer();

    unsigned port() const { return m_listener.port(); }
    std::string url() const { return "http://127.0.0.1:" + std::to_string(port()); }

private:
    void answer(int connection) const;

    const Handler m_handler;
    const LoopbackListener m_listener;
    std::thread m_thread;
};
