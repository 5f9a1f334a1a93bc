#include "process.h"
#include "fixture.h"

#include <fcntl.h>
#include <grp.h>
#include <linux/close_range.h>
#include <poll.h>
#include <pwd.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <map>
#include <mutex>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace fs = std::filesystem;

std::string find_program(const std::string &name)
{
    const char *path = getenv("PATH");
    std::istringstream dirs(path ? path : "");
    for (std::string dir; std::getline(dirs, dir, ':');)
        if (!dir.empty() && access((dir + "/" + name).c_str(), X_OK) == 0)
            return dir + "/" + name;
    return "";
}

bool switching_user() { return geteuid() == 0; }

User nobody()
{
    static const User user = [] {
        const passwd *p = getpwnam("nobody");
        if (!p)
            throw std::runtime_error("no user nobody");
        return User{p->pw_uid, p->pw_gid};
    }();
    return user;
}

void hand_over(const std::string &dir)
{
    if (!switching_user())
        return;
    User u = nobody();
    if (lchown(dir.c_str(), u.uid, u.gid) != 0)
        throw std::runtime_error("cannot hand " + dir + " over");
    for (const auto &e : std::filesystem::recursive_directory_iterator(dir))
        if (lchown(e.path().c_str(), u.uid, u.gid) != 0)
            throw std::runtime_error("cannot hand " + e.path().string() + " over");
}

// Whether the mode bit for others, shifted to the owner's or the group's
// place when user is the owner or in the group, is set in st.
static bool permits(const struct stat &st, const User &user, mode_t others)
{
    if (st.st_uid == user.uid)
        return st.st_mode & (others << 6);
    if (st.st_gid == user.gid)
        return st.st_mode & (others << 3);
    return st.st_mode & others;
}

// Whether user may search every folder above path and run the file.
static bool runnable(const fs::path &path, const User &user)
{
    struct stat st;
    if (stat(path.c_str(), &st) != 0 || !permits(st, user, S_IXOTH))
        return false;
    for (fs::path dir = path.parent_path();; dir = dir.parent_path()) {
        if (stat(dir.c_str(), &st) != 0 || !permits(st, user, S_IXOTH))
            return false;
        if (dir == dir.root_path())
            return true;
    }
}

// The program at path, or, when user cannot reach it (a build in a home of
// mode 0700, or in a folder made by mktemp -d), a copy in a folder that user
// can reach.  The copies are made once for the test process and removed at
// its end.
static std::string runnable_by(const std::string &path, const User &user)
{
    fs::path program = fs::absolute(path);
    if (runnable(program, user))
        return path;
    static std::mutex lock;
    static ScopedTempDir copies;
    static std::map<std::string, std::string> copy_of;
    std::lock_guard<std::mutex> hold(lock);
    std::string &copy = copy_of[program];
    if (!copy.empty())
        return copy;
    fs::path dir = copies.path + "/" + std::to_string(copy_of.size());
    fs::create_directory(dir);
    fs::copy_file(program, dir / program.filename());
    fs::permissions(copies.path, fs::perms(0755));
    fs::permissions(dir, fs::perms(0755));
    fs::permissions(dir / program.filename(), fs::perms(0755));
    if (!runnable(dir / program.filename(), user))
        throw std::runtime_error("the user nobody cannot reach " + copies.path +
                                 ": set TMPDIR to a folder it can enter");
    copy = dir / program.filename();
    return copy;
}

// Descriptor 3 of the program, when its peak memory is measured.
static int peak_fd = -1;

// user is the one to switch to, or null; it and argv are made before the
// fork, where the child may still take locks.
[[noreturn]] static void exec_child(const Child &c, int in, int out, int err, const User *user,
                                    char *const argv[])
{
    for (int sig = 1; sig < NSIG; sig++)
        signal(sig, SIG_DFL);
    for (int sig : c.ignored)
        signal(sig, SIG_IGN);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    if (c.file_limit >= 0) {
        rlimit r = {static_cast<rlim_t>(c.file_limit), static_cast<rlim_t>(c.file_limit)};
        setrlimit(RLIMIT_FSIZE, &r);
    }
    if (c.max_files >= 0) {
        rlimit r = {static_cast<rlim_t>(c.max_files), static_cast<rlim_t>(c.max_files)};
        setrlimit(RLIMIT_NOFILE, &r);
    }
    if (!c.stdin_path.empty())
        in = open(c.stdin_path.c_str(), O_RDONLY);
    dup2(in, 0);
    dup2(out, 1);
    dup2(err, 2);
    if (c.measure_peak)
        dup2(peak_fd, 3);
    close_range(c.measure_peak ? 4 : 3, ~0U, 0); // the program gets no descriptor of ours
    for (int fd : c.closed)
        close(fd);
    if (user && (setgroups(0, nullptr) != 0 || setgid(user->gid) != 0 || setuid(user->uid) != 0))
        _exit(125);

    if (!c.dir.empty() && chdir(c.dir.c_str()) != 0)
        _exit(126);
    for (const std::string &e : c.env)
        putenv(const_cast<char *>(e.c_str()));
    // Last, as the copy of this process that runs here may already hold more.
    if (c.address_space >= 0) {
        rlimit r = {static_cast<rlim_t>(c.address_space), static_cast<rlim_t>(c.address_space)};
        setrlimit(RLIMIT_AS, &r);
    }
    execv(argv[0], argv);
    _exit(127);
}

int start(const Child &c, int in, int out, int err)
{
    signal(SIGPIPE, SIG_IGN);
    bool switching = c.as_nobody && switching_user();
    User user = switching ? nobody() : User{};
    std::vector<std::string> args;
    if (c.measure_peak)
        args.push_back(PEAK_OF);
    args.insert(args.end(), c.argv.begin(), c.argv.end());
    if (switching)
        for (size_t i = 0; i < (c.measure_peak ? 2 : 1) && i < args.size(); i++)
            args[i] = runnable_by(args[i], user);
    std::vector<char *> argv;
    for (std::string &a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = fork();
    if (pid < 0)
        throw std::runtime_error("fork failed");
    if (pid == 0)
        exec_child(c, in, out, err, switching ? &user : nullptr, argv.data());
    return pid;
}

// The milliseconds left until deadline, at least 0.
static int left_ms(std::chrono::steady_clock::time_point deadline)
{
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}

static std::chrono::steady_clock::time_point after_ms(int ms)
{
    return std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
}

int finish(int pid, int limit_ms)
{
    int ended = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
    pollfd p = {ended, POLLIN, 0};
    if (ended >= 0 && poll(&p, 1, limit_ms) == 0) {
        kill(pid, SIGKILL);
        ADD_FAILURE() << "process " << pid << " still ran after " << limit_ms / 1000
                      << " s, and was killed";
    }
    if (ended >= 0)
        close(ended);
    int st = 0;
    while (waitpid(pid, &st, 0) < 0 && errno == EINTR)
        ;
    return WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
}

std::string read_all(int fd, int limit_ms)
{
    auto deadline = after_ms(limit_ms);
    std::string text;
    char buf[65536];
    for (;;) {
        pollfd p = {fd, POLLIN, 0};
        if (poll(&p, 1, left_ms(deadline)) == 0) {
            ADD_FAILURE() << "the output did not end within " << limit_ms / 1000 << " s";
            return text;
        }
        ssize_t n = read(fd, buf, sizeof buf);
        if (n < 0 && (errno == EINTR || errno == EAGAIN))
            continue;
        if (n <= 0)
            return text;
        text.append(buf, n);
    }
}

Outcome run(const Child &c)
{
    int in[2], out[2], err[2];
    if (pipe2(in, O_CLOEXEC) || pipe2(out, O_CLOEXEC) || pipe2(err, O_CLOEXEC))
        throw std::runtime_error("pipe failed");
    if (c.stderr_gone) {
        close(err[0]);
        err[0] = open("/dev/null", O_RDONLY | O_CLOEXEC); // reads as the end at once
    }
    int peak[2] = {-1, -1};
    if (c.measure_peak && pipe2(peak, O_CLOEXEC))
        throw std::runtime_error("pipe failed");
    peak_fd = peak[1];
    int pid = start(c, in[0], out[1], err[1]);
    close(in[0]);
    close(out[1]);
    close(err[1]);
    if (c.measure_peak)
        close(peak[1]);

    // The program may stop reading early, at its stop name, or hang.
    auto deadline = after_ms(c.limit_ms);
    fcntl(in[1], F_SETFL, O_NONBLOCK);
    std::thread feeder([fd = in[1], &c, deadline] {
        for (size_t done = 0; done < c.input.size();) {
            pollfd p = {fd, POLLOUT, 0};
            if (poll(&p, 1, left_ms(deadline)) != 1)
                break;
            ssize_t n = write(fd, c.input.data() + done, c.input.size() - done);
            if (n < 0 && errno == EAGAIN)
                continue;
            if (n <= 0)
                break;
            done += n;
        }
        close(fd);
    });

    // A program that outlives its limit is killed; what it leaves running
    // may hold its output open a little longer, but no longer.
    Outcome o;
    pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
    std::string *sinks[2] = {&o.out, &o.err};
    bool killed = false;
    for (int open_fds = 2; open_fds;) {
        if (poll(fds, 2, left_ms(deadline)) == 0) {
            if (killed)
                break;
            kill(pid, SIGKILL);
            killed = true;
            deadline = after_ms(5000);
            ADD_FAILURE() << c.argv[0] << " still ran after " << c.limit_ms / 1000
                          << " s, and was killed";
            continue;
        }
        for (int i = 0; i < 2; i++) {
            if (fds[i].fd < 0 || !fds[i].revents)
                continue;
            char buf[4096];
            ssize_t n = read(fds[i].fd, buf, sizeof buf);
            if (n > 0) {
                sinks[i]->append(buf, n);
            } else {
                close(fds[i].fd);
                fds[i].fd = -1;
                open_fds--;
            }
        }
    }
    for (pollfd &f : fds)
        if (f.fd >= 0)
            close(f.fd);
    feeder.join();
    o.status = finish(pid, killed ? 5000 : c.limit_ms);
    if (c.measure_peak) {
        char text[32] = "";
        ssize_t n = read(peak[0], text, sizeof text - 1);
        o.peak_rss_kib = n > 0 ? std::stol(std::string(text, n)) : -1;
        close(peak[0]);
    }
    return o;
}
