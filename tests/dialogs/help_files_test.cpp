// The help files of the example tree: plain printable lines within the
// 72 columns of the help panel, several pages, each page reachable.
#include "screen_run.h"

#include <gtest/gtest.h>

#include <sstream>
#include <vector>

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
        EXPECT_GT(count, 3 * c.per_page); // four pages at least

        // Page through the whole file in the viewer, from the example tree,
        // with F8 until the key bar has no "F8:Next" (more F8s than lines to
        // spare): the pages shown, one after the other, are the file's lines
        // in order, each once.
        Tree tree;
        tree.env["NARVEXE"] = testsupport::source("examples");
        std::string keys;
        for (int i = 0; i <= count; i++)
            keys += "F8 ";
        Session s = tree.run({"aide", c.name, std::to_string(c.top), "3", "23", "78"}, keys + "Esc");
        EXPECT_EQ(s.run.status, 3) << s.run.err;
        std::vector<std::string> file_lines, shown;
        std::istringstream again(text);
        while (std::getline(again, line))
            file_lines.push_back(line.substr(0, line.find_last_not_of(' ') + 1));
        int pages = 0;
        for (const Dump &d : s.dumps) {
            if (d.row(22).find("ESCAPE:Cancel") == std::string::npos)
                break; // the viewer has closed
            pages++;
            for (int r = c.top + 1; r <= c.top + c.per_page; r++) {
                std::string cells = d.at(r, 5, 72);
                shown.push_back(cells.substr(0, cells.find_last_not_of(' ') + 1));
            }
            if (d.row(22).find("F8:Next") == std::string::npos)
                break;
        }
        while (shown.size() > file_lines.size() && shown.back().empty())
            shown.pop_back();
        EXPECT_EQ(shown, file_lines);
        EXPECT_EQ(s.run.out.substr(0, s.run.out.find('\n')),
                  "lines " + std::to_string(count) + " per_page " + std::to_string(c.per_page) + " pages " +
                      std::to_string(pages));
        ASSERT_GE(s.dumps.size(), size_t(pages));
        EXPECT_EQ(s.dumps[pages - 1].row(22).substr(4), "ESCAPE:Cancel   F7:Previous");
    }
}
