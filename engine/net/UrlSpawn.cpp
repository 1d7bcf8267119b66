// Opening addresses with an opener program (xdg-open by default), on every platform but the web.
#ifndef __EMSCRIPTEN__

#include "engine/net/Url.h"

#include "engine/core/Log.h"
#include "engine/net/detail/Address.h"
#include "engine/net/detail/Opener.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

extern char** environ;

namespace engine {
namespace {

// A button pressed again and again must not pile up processes.
constexpr std::size_t kMaxRunningOpeners = 8;

struct Openers {
    std::string opener;          // set through SetOpener; empty means the default
    std::string openerVariable;  // environment variable that may name the opener
    std::vector<pid_t> running;  // openers not yet collected
};

Openers& S() {
    static Openers s;
    return s;
}

std::string OpenerProgram() {
    const Openers& s = S();
    if (!s.opener.empty()) return s.opener;
    const char* env = s.openerVariable.empty() ? nullptr : std::getenv(s.openerVariable.c_str());
    if (env && *env) return env;
    return "xdg-open";
}

}  // namespace

namespace net_detail {

bool OpenAddress(const std::string& resolved, std::string_view url) {
    Openers& s = S();
    Application::PollOpeners();
    if (s.running.size() >= kMaxRunningOpeners) {
        Log::Warning("open: refused \"{}\": {} openers are still running", UrlForLog(url), s.running.size());
        return false;
    }

    std::string program = OpenerProgram();
    std::string target = resolved;
    // The address is one argument of its own: no shell ever sees it.
    std::vector<char*> argv = {program.data(), target.data(), nullptr};

    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attr;
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attr);
    // The opener (and the browser it may leave running) gets none of the game's terminal, log
    // pipes, sockets or files, nor its signal set-up.
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1);
    sigset_t none, defaults;
    sigemptyset(&none);
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setsigdefault(&attr, &defaults);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    pid_t pid = 0;
    int rc = posix_spawnp(&pid, program.c_str(), &actions, &attr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    if (rc != 0) {
        Log::Warning("open: cannot start opener \"{}\": {}", EscapeControls(program), std::strerror(rc));
        return false;
    }
    s.running.push_back(pid);
    return true;
}

}  // namespace net_detail

namespace Application {

void SetOpener(std::string_view program) { S().opener = std::string(program); }

void SetOpenerVariable(std::string_view name) { S().openerVariable = std::string(name); }

void PollOpeners() {
    Openers& s = S();
    // Only our own children: a waitpid(-1) would steal other modules' processes.
    for (std::size_t i = 0; i < s.running.size();) {
        int status = 0;
        pid_t done = waitpid(s.running[i], &status, WNOHANG);
        if (done == 0 || (done < 0 && errno == EINTR)) {
            ++i;
            continue;
        }
        if (done > 0 && WIFEXITED(status) && WEXITSTATUS(status) != 0)
            Log::Warning("open: opener exited with status {}", WEXITSTATUS(status));
        else if (done > 0 && WIFSIGNALED(status))
            Log::Warning("open: opener ended by signal {}", WTERMSIG(status));
        s.running.erase(s.running.begin() + static_cast<std::ptrdiff_t>(i));
    }
}

void WaitForOpeners() {
    Openers& s = S();
    for (pid_t pid : s.running) {
        int status = 0;
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {}
    }
    s.running.clear();
}

}  // namespace Application
}  // namespace engine

#endif  // __EMSCRIPTEN__
