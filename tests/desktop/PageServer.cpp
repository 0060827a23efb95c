/*
 * Serves test pages over HTTP on a kernel-chosen loopback port. An acceptor thread starts a thread
 * for each connection, and `answer` reads the request line and records its path. It then checks
 * redirects first and pages second, and sends a 302, 404 or 200 reply. `mutex_` guards the pages,
 * redirects, held path, release flag and request log, which the test's calls and the answering
 * threads share. A held page waits on `releasedSignal_` until `release` runs, which the destructor
 * also calls before joining.
 */
#include "PageServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <stdexcept>

namespace desktop_tests {

using namespace std::chrono_literals;

PageServer::PageServer(std::map<std::string, std::string> pages) : pages_(std::move(pages)) {
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    // `address` was zero-filled, so port 0 makes the kernel pick a free port; `getsockname` then
    // reads the chosen one back into `address`.
    if (::bind(listener_, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
        ::listen(listener_, 16) != 0 ||
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        throw std::runtime_error("cannot listen on 127.0.0.1");
    port_ = ntohs(address.sin_port);
    acceptor_ = std::thread([this] { acceptLoop(); });
}

PageServer::~PageServer() {
    // `release` wakes any answer parked on a held page. The acceptor is joined before `answering_`
    // is walked because that thread appends to the vector without a lock.
    stopping_ = true;
    release();
    acceptor_.join();
    for (auto& t : answering_)
        t.join();
    ::close(listener_);
}

void PageServer::setPage(const std::string& path, const std::string& html) {
    std::lock_guard lock(mutex_);
    pages_[path] = html;
}

void PageServer::setRedirect(const std::string& path, const std::string& location) {
    std::lock_guard lock(mutex_);
    redirects_[path] = location;
}

void PageServer::hold(const std::string& path) {
    std::lock_guard lock(mutex_);
    held_ = path;
}

void PageServer::release() {
    std::lock_guard lock(mutex_);
    // `released_` is never reset, so after one release a later held page waits for nothing.
    released_ = true;
    releasedSignal_.notify_all();
}

std::vector<std::string> PageServer::requested() {
    std::lock_guard lock(mutex_);
    return requested_;
}

void PageServer::acceptLoop() {
    while (!stopping_) {
        pollfd p{listener_, POLLIN, 0};
        // The 100 ms timeout makes the loop recheck `stopping_` at least that often.
        if (::poll(&p, 1, 100) <= 0) continue;
        const int connection = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        if (connection < 0) continue;
        answering_.emplace_back([this, connection] {
            answer(connection);
            ::close(connection);
        });
    }
}

void PageServer::answer(int connection) {
    std::string request;
    char buffer[2048];
    const auto deadline = std::chrono::steady_clock::now() + 5s;
    // After 5 s without a full header, whatever arrived is parsed anyway.
    while (request.find("\r\n\r\n") == std::string::npos &&
           std::chrono::steady_clock::now() < deadline) {
        pollfd p{connection, POLLIN, 0};
        if (::poll(&p, 1, 100) <= 0) continue;
        const ssize_t n = ::recv(connection, buffer, sizeof buffer, 0);
        // A peer close or error ends the answer before the path is logged.
        if (n <= 0) return;
        request.append(buffer, static_cast<std::size_t>(n));
    }
    const auto start = request.find(' ');
    const auto end = request.find(' ', start + 1);
    if (start == std::string::npos || end == std::string::npos) return;
    // For "GET /a?x=1 HTTP/1.1", start is 3 and end is 10, so path is "/a?x=1".
    const std::string path = request.substr(start + 1, end - start - 1);
    std::string body;
    bool held = false;
    {
        std::lock_guard lock(mutex_);
        requested_.push_back(path);
        const std::string file = path.substr(0, path.find('?'));
        if (auto redirect = redirects_.find(file); redirect != redirects_.end()) {
            sendAll(connection, "HTTP/1.1 302 Found\r\nLocation: " + redirect->second +
                                    "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
            return;
        }
        auto page = pages_.find(file);
        if (page == pages_.end()) {
            sendAll(connection,
                    "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n"
                    "Connection: close\r\n\r\n");
            return;
        }
        body = page->second;
        // The held match uses the full path, query included, unlike the page lookup.
        held = path == held_;
    }
    // Content-Length counts the whole body, so a held page looks like it is still loading.
    sendAll(connection,
            "HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=utf-8\r\n"
            "Content-Length: " +
                std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n");
    const auto mark = body.find("<!--hold-->");
    if (held && mark != std::string::npos) {
        sendAll(connection, body.substr(0, mark));
        std::unique_lock lock(mutex_);
        // The wait gives up after 10 s even without a release.
        releasedSignal_.wait_for(lock, 10s, [&] { return released_; });
        lock.unlock();
        sendAll(connection, body.substr(mark));
    } else {
        sendAll(connection, body);
    }
}

void PageServer::sendAll(int connection, const std::string& bytes) {
    std::size_t sent = 0;
    while (sent < bytes.size()) {
        const ssize_t n =
            ::send(connection, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) return;
        sent += static_cast<std::size_t>(n);
    }
}

}  // namespace desktop_tests
