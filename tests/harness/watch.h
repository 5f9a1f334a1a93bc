// inotify for the live tests: they learn what the program did from the
// events on its files, never from the time that has passed.
#pragma once

#include <gtest/gtest.h>

#include <poll.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <string>

// Long enough for any loaded machine; reaching it is a failure, not a step.
const int patience_ms = 20000;

// Events on watched paths, as they happen.
class Watch {
  public:
    Watch() : fd(inotify_init1(IN_CLOEXEC)) {}
    ~Watch() { close(fd); }
    void add(const std::string &path, uint32_t mask)
    {
        ASSERT_GE(inotify_add_watch(fd, path.c_str(), mask), 0) << path;
    }
    // Waits for one of the events in mask, named name when name is not
    // empty; false when none comes within patience_ms, however many others
    // come.
    bool wait(uint32_t mask, const std::string &name = "")
    {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(patience_ms);
        for (;;) {
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            pollfd p = {fd, POLLIN, 0};
            if (left.count() <= 0 || poll(&p, 1, static_cast<int>(left.count())) != 1)
                return false;
            alignas(inotify_event) char buf[4096];
            ssize_t n = read(fd, buf, sizeof buf);
            for (ssize_t at = 0; at < n;) {
                const inotify_event *e = reinterpret_cast<const inotify_event *>(buf + at);
                if ((e->mask & mask) && (name.empty() || name == e->name))
                    return true;
                at += sizeof *e + e->len;
            }
        }
    }

  private:
    int fd;
};
