// What the targets of the random run share: reading what a run left.
#include "targets.h"

#include <stdio.h>
#include <strings.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace fs = std::filesystem;

bool landscape_in(const std::string &dir, std::string *bytes)
{
    std::error_code ec;
    // Passing ec turns a missing folder into an empty loop instead of an exception, so a case
    // without a VELDOR folder falls through to return false.
    for (const fs::directory_entry &e : fs::directory_iterator(dir + "/D/DISK/VELDOR", ec)) {
        if (strcasecmp(e.path().filename().c_str(), "landscp1.dat") != 0)
            continue;
        std::ifstream in(e.path(), std::ios::binary);
        std::ostringstream s;
        s << in.rdbuf();
        *bytes = s.str();
        return true;
    }
    return false;
}

void split_lines(const std::string &err, bool crlf, Seen *seen)
{
    std::string line;
    for (size_t i = 0; i < err.size(); i++) {
        if (err[i] != '\n') {
            line += err[i];
            continue;
        }
        // With crlf set, a bare LF only clears the flag; the line is still kept, so its words can
        // be compared. "abc\r\n" gives "abc" and leaves the flag as it was.
        if (crlf && (line.empty() || line.back() != '\r'))
            seen->line_ends_ok = false;
        if (crlf && !line.empty() && line.back() == '\r')
            line.pop_back();
        if (!crlf && !line.empty() && line.back() == '\r')
            seen->line_ends_ok = false;
        seen->lines.push_back(line);
        line.clear();
    }
    // Text after the last LF is kept as a line but counts as wrongly ended, and a CR at its end
    // stays in it.
    if (!line.empty()) {
        seen->line_ends_ok = false;
        seen->lines.push_back(line);
    }
}

void each_of(size_t n, int jobs, const std::function<void(size_t)> &job)
{
    std::atomic<size_t> next{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < std::max(1, jobs) && static_cast<size_t>(t) < n; t++)
        threads.emplace_back([&] {
            // next++ hands an index to one thread only. A thread stops at the first index of n or
            // more, so next may end above n.
            for (size_t i; (i = next++) < n;) {
                // A case that cannot be laid out or started is left
                // without an outcome, which fails the run.
                try {
                    job(i);
                } catch (const std::exception &e) {
                    fprintf(stderr, "random run: %s\n", e.what());
                }
            }
        });
    for (std::thread &t : threads)
        t.join();
}
