// A tiny HTTP/1.1 server on 127.0.0.1 with an ephemeral port, for fetch tests.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace test {

// One thread accepts connections and gives each its own worker thread, which reads a request,
// looks up its path in routes_ and sends the answer. The mutex guards routes_ and stop_, which the
// test thread shares with them.
class LocalHttpServer {
public:
    struct Answer {
        int status = 200;
        std::string body;
        std::vector<std::string> headers;  // extra "Name: value" lines
        // Also set to false when headers supplies a Content-Length of its own, so that only one is
        // sent.
        bool contentLength = true;         // false: the body ends when the connection closes
        bool stall = false;                // read the request, then never answer
    };

    LocalHttpServer() {
        listen_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        int one = 1;
        ::setsockopt(listen_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // Port 0 lets the system pick a free port; getsockname reads back which one it was.
        addr.sin_port = 0;
        if (::bind(listen_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(listen_, 16) != 0) {
            ::close(listen_);
            // Marks the failure for running(). The accept thread is not started in this case,
            // which the destructor allows for with joinable().
            listen_ = -1;
            return;
        }
        socklen_t len = sizeof addr;
        ::getsockname(listen_, reinterpret_cast<sockaddr*>(&addr), &len);
        port_ = ntohs(addr.sin_port);
        // Started last, once listen_ and port_ have their final values, so the thread can read
        // listen_ without a lock.
        thread_ = std::thread([this] { AcceptLoop(); });
    }

    ~LocalHttpServer() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            // Set under the mutex so that a stalled worker cannot miss the wake-up between testing
            // stop_ and going to sleep.
            stop_ = true;
        }
        wake_.notify_all();
        // The accept thread must end first: it adds to workers_, and the loop below may only walk
        // that list once it no longer grows. The listening socket is closed last, when no thread
        // polls it.
        if (thread_.joinable()) thread_.join();
        for (std::thread& t : workers_) t.join();
        if (listen_ >= 0) ::close(listen_);
    }

    bool running() const { return listen_ >= 0; }
    int port() const { return port_; }
    std::string Url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }

    void Route(const std::string& path, Answer answer) {
        std::lock_guard<std::mutex> lock(mutex_);
        // Replaces an earlier answer for the same path. Workers copy the answer under the same
        // mutex, so routes may change while the server runs.
        routes_[path] = std::move(answer);
    }

    int connections() const { return connections_.load(); }

private:
    int listen_ = -1;
    int port_ = 0;
    std::thread thread_;
    std::vector<std::thread> workers_;  // touched only by the accept thread until it is joined
    std::mutex mutex_;
    std::condition_variable wake_;
    bool stop_ = false;
    std::map<std::string, Answer> routes_;
    std::atomic<int> connections_{0};

    bool Stopping() {
        std::lock_guard<std::mutex> lock(mutex_);
        return stop_;
    }

    void AcceptLoop() {
        while (!Stopping()) {
            pollfd p{listen_, POLLIN, 0};
            // The 20 ms timeout bounds how long a stop request goes unnoticed. A timeout and an
            // error both lead back to the Stopping check.
            if (::poll(&p, 1, 20) <= 0) continue;
            int fd = ::accept4(listen_, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd < 0) continue;
            ++connections_;
            workers_.emplace_back([this, fd] { Serve(fd); });
        }
    }

    static void SendAll(int fd, const std::string& data) {
        std::size_t sent = 0;
        while (sent < data.size()) {
            // send may take only part of the data, hence the loop. MSG_NOSIGNAL turns a closed
            // peer into an error return, where SIGPIPE would by default end the test process.
            ssize_t n = ::send(fd, data.data() + sent, data.size() - sent, MSG_NOSIGNAL);
            if (n <= 0) return;  // the client gave up, as it should on an oversized body
            sent += static_cast<std::size_t>(n);
        }
    }

    void Serve(int fd) {
        // Bounds each recv to 5 seconds, so a silent client cannot block the join in the
        // destructor forever.
        timeval tv{5, 0};
        ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
        std::string request;
        char buf[4096];
        // Searches the whole request each time, since the blank line that ends the headers may be
        // split between two reads.
        while (request.find("\r\n\r\n") == std::string::npos && request.size() < 65536) {
            ssize_t n = ::recv(fd, buf, sizeof buf, 0);
            if (n <= 0) break;
            request.append(buf, static_cast<std::size_t>(n));
        }
        std::string target;
        std::size_t sp1 = request.find(' ');
        // "GET /missing?token=s3cret HTTP/1.1" gives the target "/missing?token=s3cret" and the
        // path "/missing". If there is no first space, npos is passed on, because npos + 1 would
        // wrap to 0.
        std::size_t sp2 = sp1 == std::string::npos ? sp1 : request.find(' ', sp1 + 1);
        if (sp2 != std::string::npos) target = request.substr(sp1 + 1, sp2 - sp1 - 1);
        std::string path = target.substr(0, target.find('?'));

        Answer answer;
        {
            std::unique_lock<std::mutex> lock(mutex_);
            auto it = routes_.find(path);
            if (it != routes_.end())
                answer = it->second;
            else
                answer = Answer{404, "not here", {}, true, false};
            if (answer.stall) {
                // Waiting releases the mutex, so other requests are still served. The connection
                // stays open and silent until the destructor sets stop_.
                wake_.wait(lock, [this] { return stop_; });
                lock.unlock();
                ::close(fd);
                return;
            }
        }
        std::string head = "HTTP/1.1 " + std::to_string(answer.status) + " Test\r\nConnection: close\r\n";
        for (const std::string& h : answer.headers) head += h + "\r\n";
        if (answer.contentLength) head += "Content-Length: " + std::to_string(answer.body.size()) + "\r\n";
        SendAll(fd, head + "\r\n" + answer.body);
        ::shutdown(fd, SHUT_WR);
        // Let the client read everything before the socket goes away.
        while (::recv(fd, buf, sizeof buf, 0) > 0) {}
        ::close(fd);
    }
};

}  // namespace test
