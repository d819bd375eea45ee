// need_tool.cpp: see need_tool.h.
#include "need_tool.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <unistd.h>

namespace testsupport {

// Decides whether a test can go on when it depends on a tool or a permission. need_tool looks
// names up through have_tool and passes the first one not found to need, which records a failure
// or a skip on the current test as in_ci tells. Recording does not leave the test, so the caller
// must return on false.
bool in_ci()
{
    const char *ci = std::getenv("CI");
    return ci && std::strcmp(ci, "true") == 0;
}

bool have_tool(const std::string &tool)
{
    if (tool.find('/') != std::string::npos)
        return ::access(tool.c_str(), X_OK) == 0;
    const char *path = std::getenv("PATH");
    std::string dirs = path ? path : "/usr/bin:/bin";
    for (size_t start = 0;;) {
        size_t end = dirs.find(':', start);
        // With "/bin::/opt", the empty middle entry is searched as the current folder; the last
        // entry runs to the end of the string.
        std::string dir = dirs.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (::access(((dir.empty() ? "." : dir) + "/" + tool).c_str(), X_OK) == 0)
            return true;
        if (end == std::string::npos)
            return false;
        start = end + 1;
    }
}

bool need(bool available, const std::string &what)
{
    if (available)
        return true;
    if (in_ci())
        ADD_FAILURE() << what << " is missing, though CI=true (scripts/deps provides it)";
    else
        GTEST_MESSAGE_(("skipped: " + what + " is missing").c_str(), ::testing::TestPartResult::kSkip);
    return false;
}

bool need_tool(std::initializer_list<std::string> tools)
{
    for (const std::string &tool : tools)
        if (!have_tool(tool))
            return need(false, tool);
    return true;
}

} // namespace testsupport
