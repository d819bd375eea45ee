// need_tool.h: tests that need an outside tool (Xvfb, tmux, man, snakemake,
// ...) or a permission (mounting a tmpfs). scripts/deps installs every such
// tool, so where CI=true a missing one is a fault of the machine and fails
// the test; elsewhere the test is skipped and says why.
//
//   TEST(Window, Something)
//   {
//       if (!testsupport::need_tool({"Xvfb", "xdotool"}))
//           return;
//       ...
//   }
#ifndef TESTS_NEED_TOOL_H
#define TESTS_NEED_TOOL_H

#include <initializer_list>
#include <string>

namespace testsupport {

// True when the environment says CI=true.
bool in_ci();
// True when the program is found: a path that is an executable file, or a
// name found in PATH.
bool have_tool(const std::string &tool);
// True when every tool is there. Else false, after a failure of the current
// test (CI=true) or a skip of it (elsewhere) naming the first one missing.
bool need_tool(std::initializer_list<std::string> tools);
// The same for any other precondition: false when !available, with what
// (e.g. "permission to mount a tmpfs") named as missing.
bool need(bool available, const std::string &what);

} // namespace testsupport

#endif
