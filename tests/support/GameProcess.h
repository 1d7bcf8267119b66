// Test support: the game's executable run as a player or a script would run it.
#pragma once

#include <string>

namespace testing_support {

struct GameRun {
    int code = -1;       // the exit code; -1 when it did not exit normally or did not start
    std::string output;  // what it printed (its error output too, unless left out)
};

// Runs the `brumblet` executable with the arguments (a shell command line) and waits for it.
GameRun RunGame(const std::string& args, bool withErrorOutput = true);

}  // namespace testing_support
