/*
 * Finds the Xvfb binary on PATH, forks and execs it, and reads the display number it picked back
 * through a pipe. Ensure() then exports that number as DISPLAY, so it has to run before the
 * process opens a window. The server's pid in g_server is the shared state: nonzero means running,
 * which makes a repeated Ensure() return at once and a repeated Stop() do nothing.
 */
#include "tests/unit/render/XvfbDisplay.h"

#include <dlfcn.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

namespace testing_support {
namespace {
pid_t g_server = 0;
std::string g_display;

std::string FindXvfb() {
    const char* path = std::getenv("PATH");
    std::string dirs = path ? path : "/usr/bin:/bin";
    size_t start = 0;
    // `<=` lets an empty last entry count: for "/usr/bin:" start reaches 9, the size, and the
    // empty rest is searched as the current directory.
    while (start <= dirs.size()) {
        size_t end = dirs.find(':', start);
        std::string dir = dirs.substr(start, end == std::string::npos ? std::string::npos : end - start);
        auto candidate = std::filesystem::path(dir.empty() ? "." : dir) / "Xvfb";
        if (::access(candidate.c_str(), X_OK) == 0) return candidate.string();
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return {};
}
}  // namespace

// SDL unloads the X and GL libraries when it quits, which leaves leak reports from inside them
// without names; kept loaded, they name their library and the suppressions can match them.
void KeepDisplayLibrariesLoaded() {
    // The handles and results of dlopen are dropped, so a library this machine lacks is simply
    // skipped.
    for (const char* lib :
         {"libX11.so.6", "libX11-xcb.so.1", "libxcb.so.1", "libGL.so.1", "libGLX.so.0", "libGLX_mesa.so.0",
          "libGLdispatch.so.0", "libEGL.so.1", "libdbus-1.so.3", "libXext.so.6", "libXi.so.6", "libXrandr.so.2",
          "libXcursor.so.1", "libglapi.so.0", "libLLVM-15.so.1", "libdrm.so.2", "libxcb-dri3.so.0", "libexpat.so.1",
          "/usr/lib/x86_64-linux-gnu/dri/swrast_dri.so"})
        ::dlopen(lib, RTLD_NOW | RTLD_NODELETE);
}

bool XvfbDisplay::Ensure(std::string& why) {
    if (g_server) return true;
    KeepDisplayLibrariesLoaded();
    std::string xvfb = FindXvfb();
    if (xvfb.empty()) {
        why = "Xvfb is not installed";
        return false;
    }
    int fds[2];
    if (::pipe(fds) != 0) {
        why = "no pipe";
        return false;
    }
    pid_t pid = ::fork();
    if (pid == 0) {
        ::close(fds[0]);
        // The write end stays open across exec, so the server can be handed its plain descriptor
        // number.
        std::string fd = std::to_string(fds[1]);
        ::execl(xvfb.c_str(), "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1280x720x24", "-nolisten", "tcp",
                "-noreset", static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(fds[1]);
    if (pid < 0) {
        ::close(fds[0]);
        why = "fork failed";
        return false;
    }
    // The server writes its display number once it accepts clients.
    std::string number;
    pollfd p{fds[0], POLLIN, 0};
    // Each wait for a byte lasts up to ten seconds. The parent has closed its own write end, so a
    // server that dies early ends the loop through a zero-byte read. The bytes '9', '9', newline
    // give ":99".
    while (::poll(&p, 1, 10000) > 0) {
        char c;
        if (::read(fds[0], &c, 1) != 1 || c == '\n') break;
        number += c;
    }
    ::close(fds[0]);
    if (number.empty()) {
        ::kill(pid, SIGTERM);
        ::waitpid(pid, nullptr, 0);
        why = "Xvfb did not start";
        return false;
    }
    g_server = pid;
    g_display = ":" + number;
    ::setenv("DISPLAY", g_display.c_str(), 1);
    ::setenv("SDL_VIDEODRIVER", "x11", 1);
    // Stop() zeroes g_server, so the exit handler is harmless after an explicit stop.
    std::atexit(Stop);
    return true;
}

void XvfbDisplay::Stop() {
    if (!g_server) return;
    ::kill(g_server, SIGTERM);
    ::waitpid(g_server, nullptr, 0);
    g_server = 0;
}

}  // namespace testing_support
