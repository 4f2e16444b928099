// A one-request-per-connection HTTP server on 127.0.0.1 for the submitter's tests.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cctype>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// Accepts connections one after another; for each, reads one request (header block and a body
// of its Content-Length), keeps it, and sends the answer that the callback makes for it.
class LoopbackServer final {
public:
    using Answer = std::function<std::string(const std::string& request, int index)>;

    // Port 0 is left in addr, so the system chooses a free loopback port, which getsockname reads
    // back. The accept thread starts last, after m_port is set.
    explicit LoopbackServer(Answer answer) : m_answer(std::move(answer)) {
        m_listen = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(m_listen, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
        socklen_t len = sizeof addr;
        getsockname(m_listen, reinterpret_cast<sockaddr*>(&addr), &len);
        m_port = ntohs(addr.sin_port);
        listen(m_listen, 8);
        m_thread = std::thread([this] { Run(); });
    }
    // Setting m_stop and shutting down the listening socket make a blocked accept fail, so Run
    // returns and join can finish.
    ~LoopbackServer() {
        m_stop = true;
        shutdown(m_listen, SHUT_RDWR);
        close(m_listen);
        m_thread.join();
    }
    LoopbackServer(const LoopbackServer&) = delete;
    LoopbackServer& operator=(const LoopbackServer&) = delete;

    int Port() const { return m_port; }
    std::string Url(const std::string& path = "/") const {
        return "http://127.0.0.1:" + std::to_string(m_port) + path;
    }
    // Returns a copy under the lock, because the server thread appends while tests read.
    std::vector<std::string> Requests() {
        std::lock_guard lock(m_mutex);
        return m_requests;
    }

private:
    void Run() {
        // index counts connections from 0 and is passed to the callback with each request.
        for (int index = 0; !m_stop; ++index) {
            const int fd = accept(m_listen, nullptr, nullptr);
            if (fd < 0) return;
            std::string request;
            char buffer[4096];
            std::size_t expected = std::string::npos;
            while (true) {
                // Once the header end appears, expected becomes the head length plus 4 plus
                // Content-Length. For example, a 100-byte head with a length of 12 gives 116. The
                // header search runs on a lowercase copy. The "\r\n" prefix keeps the request line
                // from matching, and cl + 17 skips that 17-character prefix to reach the number.
                const std::size_t end = request.find("\r\n\r\n");
                if (end != std::string::npos && expected == std::string::npos) {
                    expected = end + 4;
                    const std::string head = request.substr(0, end);
                    std::string lower = head;
                    for (char& c : lower) c = static_cast<char>(std::tolower(c));
                    const std::size_t cl = lower.find("\r\ncontent-length:");
                    if (cl != std::string::npos) expected += std::stoul(head.substr(cl + 17));
                }
                if (expected != std::string::npos && request.size() >= expected) break;
                const ssize_t n = recv(fd, buffer, sizeof buffer, 0);
                // A closed or failed connection stops the reading, and whatever arrived is still
                // recorded and answered.
                if (n <= 0) break;
                request.append(buffer, static_cast<std::size_t>(n));
            }
            {
                std::lock_guard lock(m_mutex);
                m_requests.push_back(request);
            }
            // The request is stored before the callback runs, so Requests already shows it while
            // the answer is being made.
            const std::string answer = m_answer(request, index);
            send(fd, answer.data(), answer.size(), MSG_NOSIGNAL);
            close(fd);
        }
    }

    Answer m_answer;
    int m_listen = -1;
    int m_port = 0;
    std::atomic<bool> m_stop{false};
    std::mutex m_mutex;
    std::vector<std::string> m_requests;
    std::thread m_thread;
};

