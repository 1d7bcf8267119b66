// Test support: work done in a forked child process, for what the test's own process must not
// live through (a kill in the middle of a write, another user's rights).
#pragma once

#include <sys/types.h>

#include <functional>
#include <string>

namespace testing_support {

// Forks; the child runs body and leaves with status 0, skipping the test's teardown. The pid of
// the child, or -1 when the fork failed. Nothing that must not cross a fork (an open database)
// may be open.
pid_t StartChild(const std::function<void()>& body);

// Waits for the child to end; its wait status (see <sys/wait.h>), or -1.
int WaitChild(pid_t child);

// Runs body in a child and returns what it reports ("" when all went well), with a note when the
// child did not exit cleanly. With asOtherUser and root rights the child drops to "nobody" first.
std::string RunInChild(const std::function<std::string()>& body, bool asOtherUser = false);

}  // namespace testing_support
