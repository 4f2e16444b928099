// Runs the kernel-object helper program as a real second process for the tests.
#pragma once

#include <grp.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <utility>
#include <vector>

extern char** environ;

// In a child made by fork: runs it from here on as uid/gid with no supplementary groups (needs
// root). Only system calls, so it is safe while the test has other threads.
inline bool SwitchToAccount(uid_t uid, gid_t gid) {
    return setgroups(0, nullptr) == 0 && setresgid(gid, gid, gid) == 0 &&
           setresuid(uid, uid, uid) == 0;
}

// What a child sees besides the test's own environment, and whom it runs as.
struct ChildOptions {
    std::vector<std::string> env;  // "NAME=value", in place of the test's own NAME
    bool switchAccount = false;    // run as uid/gid with no supplementary groups (needs root)
    uid_t uid = 0;
    gid_t gid = 0;
};

// The child is killed when the test process ends, however it ends: an engine started with
// --stay must not outlive a test that failed an assertion, crashed or was killed on its timeout.
class ChildProcess final {
public:
    explicit ChildProcess(std::vector<std::string> args) : ChildProcess(std::move(args), {}) {}
    ChildProcess(std::vector<std::string> args, const ChildOptions& options) {
        std::vector<std::string> env = options.env;
        for (char** e = environ; *e; ++e) {
            const std::string entry = *e;
            const std::string name = entry.substr(0, entry.find('=') + 1);
            bool replaced = false;
            for (const auto& o : options.env) replaced = replaced || o.rfind(name, 0) == 0;
            if (!replaced) env.push_back(entry);
        }
        std::vector<char*> argv, envp;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        for (auto& e : env) envp.push_back(e.data());
        envp.push_back(nullptr);
        int fds[2];
        if (pipe(fds) != 0) return;
        const pid_t parent = getpid();
        m_pid = fork();
        if (m_pid == 0) {
            // Only system calls from here to exec: the test may have other threads.
            dup2(fds[1], 1);
            close(fds[0]);
            close(fds[1]);
            if (options.switchAccount && !SwitchToAccount(options.uid, options.gid)) _exit(126);
            // After the account switch, which clears it. A parent gone already sent nothing.
            if (prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || getppid() != parent) _exit(125);
            execve(argv[0], argv.data(), envp.data());
            _exit(127);
        }
        close(fds[1]);
        if (m_pid < 0) {
            close(fds[0]);
            return;
        }
        m_out = fds[0];
    }
    ~ChildProcess() {
        if (m_pid > 0 && !m_reaped) {
            kill(m_pid, SIGKILL);
            waitpid(m_pid, nullptr, 0);
        }
        if (m_out >= 0) close(m_out);
    }
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    bool started() const { return m_pid > 0; }
    pid_t pid() const { return m_pid; }

    // The child closed its output and every line it wrote has been read.
    bool ended() const { return m_out < 0 || (m_eof && m_buffer.find('\n') == std::string::npos); }

    // The next line the child printed, or "" when none came within timeoutMs.
    std::string ReadLine(int timeoutMs = 10000) {
        std::string line;
        for (;;) {
            auto nl = m_buffer.find('\n');
            if (nl != std::string::npos) {
                line = m_buffer.substr(0, nl);
                m_buffer.erase(0, nl + 1);
                return line;
            }
            pollfd p{m_out, POLLIN, 0};
            if (poll(&p, 1, timeoutMs) <= 0) return "";
            char buf[256];
            ssize_t n = read(m_out, buf, sizeof buf);
            if (n <= 0) {
                m_eof = true;
                return "";
            }
            m_buffer.append(buf, static_cast<size_t>(n));
        }
    }

    void Kill() {
        if (m_pid > 0 && !m_reaped) {
            kill(m_pid, SIGKILL);
            waitpid(m_pid, nullptr, 0);
            m_reaped = true;
        }
    }

    void Signal(int sig) {
        if (m_pid > 0 && !m_reaped) kill(m_pid, sig);
    }

    // Exit status, or -1 when it did not exit normally.
    int Wait() {
        int status = 0;
        if (m_pid <= 0 || m_reaped) return -1;
        waitpid(m_pid, &status, 0);
        m_reaped = true;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

private:
    pid_t m_pid = -1;
    int m_out = -1;
    bool m_reaped = false;
    bool m_eof = false;
    std::string m_buffer;
};
