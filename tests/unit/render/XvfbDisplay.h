// A private X server for tests that need a real GL window: Xvfb picks a free display number
// itself (-displayfd), so parallel test programs never collide.
#pragma once

#include <string>

namespace testing_support {

class XvfbDisplay {
public:
    // Starts the server once per process and points DISPLAY at it; false when Xvfb is missing
    // or does not come up, with the reason in `why`.
    static bool Ensure(std::string& why);
    // Stops the server (also done at exit).
    static void Stop();
};

}  // namespace testing_support
