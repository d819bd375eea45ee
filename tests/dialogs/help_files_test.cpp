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

// The help files, the manual pages and the README describe the programs as
// they are: nothing that they no longer do, and what a user meets.
TEST(HelpFiles, TrueToThePrograms)
{
    const std::vector<std::string> documents = {"examples/narvexe/TARNOVEK.HLP", "examples/narvexe/KESTROVANE.HLP",
                                                "tarnovek.1", "kestrovane.1", "README.md"};
    // What the programs once did and no longer do.
    const std::vector<std::string> gone = {
        "TARNOVEK.TMP",                          // the rewrite's temporary file has a hidden, unique name
        "cut to 19 characters",                  // batch names are taken whole
        "There are no species at one position",  // a site without residues is shown, not fatal
        "choosing it again empties the file",    // F5 asks first
    };
    for (const std::string &doc : documents) {
        std::string text = testsupport::read_file(testsupport::source(doc));
        ASSERT_FALSE(text.empty()) << doc;
        for (const std::string &g : gone)
            EXPECT_EQ(text.find(g), std::string::npos) << doc << " names " << g;
    }
    // Exit status 2 for an unknown option, in both manual pages and help files.
    for (const char *doc : {"tarnovek.1", "kestrovane.1", "examples/narvexe/TARNOVEK.HLP",
                            "examples/narvexe/KESTROVANE.HLP"}) {
        std::string text = testsupport::read_file(testsupport::source(doc));
        EXPECT_NE(text.find("unknown option"), std::string::npos) << doc;
    }
    // F1 on the search screen opens the help where the search screen is
    // described, F1 on the shared indels where they are: each heading
    // begins a page of the chooser's panel (13 lines).
    for (const char *title : {" THE SEARCH SCREEN", " THE SHARED INDELS"}) {
        std::istringstream in(testsupport::read_file(testsupport::source("examples/narvexe/TARNOVEK.HLP")));
        std::string line;
        int index = 0, heading = -1;
        while (std::getline(in, line)) {
            if (heading < 0 && line.find(title) == 0)
                heading = index;
            index++;
        }
        EXPECT_GE(heading, 0) << title;
        EXPECT_EQ(heading % 13, 0) << title << ": line " << heading + 1;
    }
}
