/*
 * Checks addresses, rewrites store links to web pages and hands the result to a separately spawned
 * opener process. Configure fills one shared State with the identity and store settings; until
 * then store links are refused like any other unknown scheme. OpenURL passes its input through
 * ResolveURL, spawns the opener and keeps its pid in that State, where PollOpeners or
 * WaitForOpeners later collects it. The State has no lock, so calls that touch it must not run at
 * the same time.
 */
#include "engine/net/Url.h"

#include "engine/net/NetSettings.h"
#include "engine/core/Log.h"
#include "engine/net/detail/Address.h"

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
constexpr std::size_t kMaxLoggedUrl = 200;

struct State {
    std::string identifier;
    std::string storeScheme;
    std::string storeWebBase;
    std::string opener;          // set through SetOpener; empty means the default
    std::string openerVariable;  // environment variable that may name the opener
    std::vector<pid_t> running;  // openers not yet collected
};

// Built on first use, so the setters work even when called before Configure.
State& S() {
    static State s;
    return s;
}

std::string OpenerProgram() {
    const State& s = S();
    if (!s.opener.empty()) return s.opener;
    // The variable is read anew for each open, and only when SetOpener left no program. Unset and
    // set-but-empty both fall through to the default.
    const char* env = s.openerVariable.empty() ? nullptr : std::getenv(s.openerVariable.c_str());
    if (env && *env) return env;
    return "xdg-open";
}

std::string Escape(std::string_view s) {
    std::string out;
    for (char c : s) {
        // Where char is signed, bytes from 0x80 up are negative and would pass the < 0x20 test, so
        // UTF-8 text would be escaped too. A newline becomes \x0a and cannot start a forged log
        // line.
        auto u = static_cast<unsigned char>(c);
        if (u < 0x20 || u == 0x7f)
            out += fmt::format("\\x{:02x}", u);
        else
            out += c;
    }
    return out;
}

}  // namespace

std::string UrlForLog(std::string_view url) {
    std::string_view rest = url;
    std::string out;
    // Keep "scheme://" and drop "user:password@" from the authority.
    std::size_t sep = rest.find("://");
    if (sep != std::string_view::npos && rest.substr(0, sep).find_first_of("/?#") == std::string_view::npos) {
        out.append(rest.substr(0, sep + 3));
        rest.remove_prefix(sep + 3);
        std::size_t authorityEnd = rest.find_first_of("/?#");
        std::size_t at = rest.substr(0, authorityEnd).rfind('@');
        if (at != std::string_view::npos) rest.remove_prefix(at + 1);
    }
    // Queries and fragments carry tokens and personal data.
    rest = rest.substr(0, rest.find_first_of("?#"));
    out.append(rest);
    out = Escape(out);
    if (out.size() > kMaxLoggedUrl) out = out.substr(0, kMaxLoggedUrl) + "...";
    return out;
}

namespace Application {

void Configure(const BuildSettings& settings) {
    State& s = S();
    s.identifier = settings.Get<AppSettings>().identifier;
    s.storeScheme = settings.Get<StoreSettings>().scheme;
    s.storeWebBase = settings.Get<StoreSettings>().webBase;
    // Without the final "/" a link's first characters could change the host of the page.
    if (!s.storeScheme.empty() &&
        (!net_detail::IsWebAddress(s.storeWebBase, false, nullptr) || s.storeWebBase.back() != '/')) {
        Log::Warning(
            "open: store links stay closed: their web page \"{}\" is not an http or https address ending in \"/\"",
            UrlForLog(s.storeWebBase));
        // With the scheme cleared, ResolveURL skips its store branch and refuses such links as a
        // scheme that is not allowed.
        s.storeScheme.clear();
        s.storeWebBase.clear();
    }
}

const std::string& identifier() { return S().identifier; }

std::string ResolveURL(std::string_view url, std::string* why) {
    const State& s = S();
    std::string scheme = net_detail::SchemeOf(url);
    if (!scheme.empty() && scheme == s.storeScheme && !s.storeWebBase.empty()) {
        // market://details?id=X opens as <web base>details?id=X.
        std::string_view rest = url.substr(scheme.size() + 1);
        if (rest.substr(0, 2) != "//") {
            if (why) *why = fmt::format("store link must start with \"{}://\"", scheme);
            return {};
        }
        if (rest.size() == 2) {
            if (why) *why = fmt::format("store link has nothing after \"{}://\"", scheme);
            return {};
        }
        std::string web = s.storeWebBase + std::string(rest.substr(2));
        // The joined text is checked again because the link's tail comes from the caller and may
        // hold control characters. Spaces are allowed here, though not in the configured base.
        if (!net_detail::IsWebAddress(web, true, why)) return {};
        return web;
    }
    if (!net_detail::IsWebAddress(url, true, why)) return {};
    return std::string(url);
}

bool OpenURL(std::string_view url) {
    State& s = S();
    std::string why;
    std::string target = ResolveURL(url, &why);
    if (target.empty()) {
        Log::Warning("open: refused \"{}\": {}", UrlForLog(url), why);
        return false;
    }
    // Ended openers must be collected before the count, or they would still take up slots under
    // the limit.
    PollOpeners();
    if (s.running.size() >= kMaxRunningOpeners) {
        Log::Warning("open: refused \"{}\": {} openers are still running", UrlForLog(url), s.running.size());
        return false;
    }

    // argv points into program and target, so both strings must stay alive and unchanged until the
    // spawn returns.
    std::string program = OpenerProgram();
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
    // File actions run in the order they were added: 0, 1 and 2 go to /dev/null first, then
    // everything from 3 up is closed.
    posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1);
    sigset_t none, defaults;
    sigemptyset(&none);
    sigemptyset(&defaults);
    // An ignored signal stays ignored across exec, so SIGPIPE is put back to its default by name;
    // handlers are reset by exec itself.
    sigaddset(&defaults, SIGPIPE);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setsigdefault(&attr, &defaults);
    // Without these flags the mask and the default set above are not applied.
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    pid_t pid = 0;
    // The name is looked up in PATH. Failure comes back as the return value, not through errno,
    // hence strerror(rc) below.
    int rc = posix_spawnp(&pid, program.c_str(), &actions, &attr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    if (rc != 0) {
        Log::Warning("open: cannot start opener \"{}\": {}", Escape(program), std::strerror(rc));
        return false;
    }
    s.running.push_back(pid);
    return true;
}

void SetOpener(std::string_view program) { S().opener = std::string(program); }

void SetOpenerVariable(std::string_view name) { S().openerVariable = std::string(name); }

void PollOpeners() {
    State& s = S();
    // Only our own children: a waitpid(-1) would steal other modules' processes.
    for (std::size_t i = 0; i < s.running.size();) {
        int status = 0;
        pid_t done = waitpid(s.running[i], &status, WNOHANG);
        // Zero means still running. An interrupted call tells nothing, so the pid is kept for the
        // next poll.
        if (done == 0 || (done < 0 && errno == EINTR)) {
            ++i;
            continue;
        }
        if (done > 0 && WIFEXITED(status) && WEXITSTATUS(status) != 0)
            Log::Warning("open: opener exited with status {}", WEXITSTATUS(status));
        else if (done > 0 && WIFSIGNALED(status))
            Log::Warning("open: opener ended by signal {}", WTERMSIG(status));
        // Reached for an ended child and also when waitpid fails for another reason, such as a pid
        // already collected. The next entry moves into slot i, so i is not advanced.
        s.running.erase(s.running.begin() + static_cast<std::ptrdiff_t>(i));
    }
}

void WaitForOpeners() {
    State& s = S();
    for (pid_t pid : s.running) {
        int status = 0;
        // Blocks until this child ends, retrying only after a signal interrupts the wait; exit
        // statuses are not logged here.
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {}
    }
    s.running.clear();
}

}  // namespace Application
}  // namespace engine
