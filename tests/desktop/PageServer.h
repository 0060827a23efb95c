// A tiny HTTP server on 127.0.0.1 for one case. Each request is answered on a thread of its own;
// a page marked to be held sends everything up to "<!--hold-->" and the rest only once released
// (or after 10 s), so that a test sees a page mid-load.
#pragma once

#include <atomic>
#include <condition_variable>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace desktop_tests {

class PageServer {
  public:
    explicit PageServer(std::map<std::string, std::string> pages = {});
    ~PageServer();
    PageServer(const PageServer&) = delete;
    PageServer& operator=(const PageServer&) = delete;

    std::string url(const std::string& path) const {
        return "http://127.0.0.1:" + std::to_string(port_) + path;
    }
    // Pages are found by their path without the query; the page reads the query itself.
    void setPage(const std::string& path, const std::string& html);
    // `path` answers with a redirect (302) to `location`.
    void setRedirect(const std::string& path, const std::string& location);
    void hold(const std::string& path);
    void release();
    // The paths asked for so far, in order.
    std::vector<std::string> requested();

  private:
    void acceptLoop();
    void answer(int connection);
    static void sendAll(int connection, const std::string& bytes);

    std::map<std::string, std::string> pages_;
    std::map<std::string, std::string> redirects_;
    int listener_ = -1;
    int port_ = 0;
    std::atomic<bool> stopping_{false};
    std::string held_;
    std::mutex mutex_;
    std::condition_variable releasedSignal_;
    bool released_ = false;
    std::vector<std::string> requested_;
    std::thread acceptor_;
    std::vector<std::thread> answering_;
};

}  // namespace desktop_tests
