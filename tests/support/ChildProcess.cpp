/*
 * Runs a test's body in a forked child and brings back its wait status or its text. RunInChild
 * sends the text through a pipe, with StartChild and WaitChild doing the fork and the reaping. The
 * pipe is drained before the wait, since a child blocked on a full pipe would never end.
 */
#include "tests/support/ChildProcess.h"

#include <errno.h>
#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

namespace testing_support {

pid_t StartChild(const std::function<void()>& body) {
    pid_t pid = ::fork();
    if (pid == 0) {
        // An exception must not leave body, or the child would unwind into the test runner's code.
        body();
        ::_exit(0);
    }
    return pid;
}

int WaitChild(pid_t child) {
    int status = 0;
    pid_t done;
    // A signal can interrupt the wait, which is then simply taken up again.
    while ((done = ::waitpid(child, &status, 0)) < 0 && errno == EINTR) {}
    return done == child ? status : -1;
}

std::string RunInChild(const std::function<std::string()>& body, bool asOtherUser) {
    int out[2];
    if (::pipe(out) != 0) return "pipe failed";
    pid_t pid = StartChild([&] {
        ::close(out[0]);
        std::string result;
        // The user goes last: without root rights the groups could no longer be changed.
        if (asOtherUser && ::geteuid() == 0 &&
            (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0))
            result = "could not drop to another user";
        if (result.empty()) result = body();
        if (::write(out[1], result.data(), result.size()) < 0) ::_exit(3);
    });
    ::close(out[1]);
    if (pid < 0) {
        ::close(out[0]);
        return "fork failed";
    }
    std::string result;
    char buf[512];
    // End of file comes only once every write end is closed, the parent's own included.
    for (ssize_t n; (n = ::read(out[0], buf, sizeof buf)) > 0;) result.append(buf, static_cast<size_t>(n));
    ::close(out[0]);
    int status = WaitChild(pid);
    if (status < 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0) result += " (child did not exit cleanly)";
    return result;
}

}  // namespace testing_support
