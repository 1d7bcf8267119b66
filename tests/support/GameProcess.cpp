/*
 * Runs the executable through the shell, gathers its output until it closes the pipe, then takes
 * the exit code.
 */
#include "tests/support/GameProcess.h"

#include <sys/wait.h>

#include <cstdio>

namespace testing_support {

GameRun RunGame(const std::string& args, bool withErrorOutput) {
    GameRun r;
    const std::string cmd = std::string(BRUMBLET_EXE) + " " + args + (withErrorOutput ? " 2>&1" : " 2>/dev/null");
    if (FILE* p = popen(cmd.c_str(), "r")) {
        char buf[4096];
        while (size_t n = fread(buf, 1, sizeof buf, p)) r.output.append(buf, n);
        int status = pclose(p);
        // A run ended by a signal has no exit code and gives -1.
        r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    return r;
}

}  // namespace testing_support
