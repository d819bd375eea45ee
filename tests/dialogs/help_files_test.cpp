// The help files of the example tree: plain printable lines within the
// 72 columns of the help panel, several pages, each page reachable.
#include "screen_run.h"

#include <gtest/gtest.h>

#include <sstream>

using namespace dialogs;

TEST(HelpFiles, FitTheViewer)
{
    struct Case {
        const char *name;
        int top; // the caller's panel: rows top to 23, columns 3 to 78
        int per_page;
    };
    const Case cases[] = {{"TARNOVEK", 7, 13}, {"KESTROVANE", 5, 15}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::string text = testsupport::read_file(testsupport::source(std::string("examples/narvexe/") + c.name + ".HLP"));
        ASSERT_FALSE(text.empty());
        EXPECT_EQ(text.back(), '\n');
        std::istringstream in(text);
        std::string line;
        int count = 0;
        while (std::getline(in, line)) {
            count++;
            EXPECT_LE(line.size(), 72u) << "line " << count;
            for (char ch : line)
                EXPECT_TRUE(ch >= 32 && ch <= 126) << "line " << count << " holds byte " << int(static_cast<unsigned char>(ch));
        }
        int pages = (count - 1) / c.per_page + 1;
        EXPECT_GE(pages, 4);

        // Page through the whole file in the viewer, from the example tree.
        Tree tree;
        tree.env["NARVEXE"] = testsupport::source("examples");
        std::string keys;
        for (int i = 1; i < pages; i++)
            keys += "F8 ";
        Session s = tree.run({"aide", c.name, std::to_string(c.top), "3", "23", "78"}, keys + "Esc");
        EXPECT_EQ(s.run.status, 3) << s.run.err;
        EXPECT_EQ(s.run.out.substr(0, s.run.out.find('\n')),
                  "lines " + std::to_string(count) + " per_page " + std::to_string(c.per_page) + " pages " +
                      std::to_string(pages));
        EXPECT_EQ(s.dumps[s.dumps.size() - 2].row(22).substr(4), "ESCAPE:Cancel   F7:Previous");
    }
}
