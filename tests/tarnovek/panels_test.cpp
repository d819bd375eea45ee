// The panels of the reading, the column statistics and the rewrite in the
// window (memory driver): rows, columns and colours of their texts, the keys
// of the summary, and the files of the alignment folder after a rewrite.
#include "proc.h"
#include "../dialogs/screen_run.h"

#include <gtest/gtest.h>

using dialogs::Dump;
using dialogs::Rect;
using dialogs::Session;

namespace {

// Runs panels_driver in a scratch tree where seq/NAME holds content.
Session run_panels(testsupport::TempDir &dir, const std::string &cmd, const std::string &name, const std::string &content,
                   const std::string &keys)
{
    std::map<std::string, std::string> env = testsupport::make_narv_tree(dir.path);
    testsupport::write_file(dir / ("seq/" + name), content);
    testsupport::make_dirs(dir / "work");
    return dialogs::run_screens({testsupport::bin("panels_driver"), cmd, name}, env, dir / "work", keys, dir / "dumps");
}

// Column 1 is a gap everywhere; column 3 is a gap in two of three.
const std::string alignment = "#RNA 18S\n#Eukaryota, V4\n>Homo sapiens\nA-C-\n>Mus\nA--G\n>Gallus\nt-c-\n";

} // namespace

TEST(Panels, SummaryConfirmedOrCancelled)
{
    struct Case {
        const char *what;
        std::string keys;
        std::string out;
        size_t summaries; // dumps that show the summary
    };
    const Case cases[] = {
        {"Enter confirms", "Enter", "read 0 sequences 3 columns 4\n", 1},
        {"other keys are ignored, Escape cancels", "x F1 Esc", "read -1 sequences 3 columns 4\n", 3},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        testsupport::TempDir dir;
        Session s = run_panels(dir, "read", "v4.ali", alignment, c.keys);
        EXPECT_EQ(s.run.status, 3) << s.run.err;
        EXPECT_EQ(s.run.out, c.out);
        ASSERT_EQ(s.dumps.size(), c.summaries + 1);
        for (size_t i = 0; i < c.summaries; i++) {
            const Dump &d = s.dumps[i];
            EXPECT_EQ(dialogs::touched(d), (Rect{8, 4, 14, 77}));
            EXPECT_EQ(d.at(9, 6, 18), "Molecule: RNA 18S ");
            EXPECT_EQ(d.fg_at(9, 6, 17), "7777777777aaaaaaa");
            EXPECT_EQ(d.at(10, 6, 23), "Domain: Eukaryota, V4  ");
            EXPECT_EQ(d.fg_at(10, 6, 21), "77777777aaaaaaaaaaaaa");
            EXPECT_EQ(d.at(11, 6, 46), "There are 3 sequences containing 4 characters ");
            EXPECT_EQ(d.fg_at(11, 6, 1), "a");
            EXPECT_EQ(d.at(12, 6, 70), std::string(70, ' '));
            EXPECT_EQ(d.at(13, 6, 32), "ENTER:Confirm     ESCAPE:Cancel ");
            EXPECT_EQ(d.fg_at(13, 6, 1), "b");
        }
        const Dump &last = s.dumps.back();
        if (c.out.compare(0, 6, "read 0") == 0) {
            EXPECT_EQ(last.at(9, 30, 17), "WORK IN PROGRESS ");
            EXPECT_EQ(last.fg_at(9, 30, 1), "e");
        }
    }
}

TEST(Panels, RefusalShowsTheWarningOverAClearedSummaryArea)
{
    testsupport::TempDir dir;
    Session s = run_panels(dir, "read", "bad.ali", "#m\n#d\n>a\nACGT", "Enter");
    EXPECT_EQ(s.run.status, 3) << s.run.err;
    EXPECT_EQ(s.run.out, "read -1 sequences 0 columns 0\n");
    ASSERT_EQ(s.dumps.size(), 2u);
    const Dump &d = s.dumps[0];
    EXPECT_EQ(dialogs::touched(d), (Rect{8, 4, 14, 77}));
    EXPECT_NE(d.at(10, 1).find("Line 4 is too long"), std::string::npos);
    EXPECT_NE(d.at(12, 1).find("Press any key to continue . . ."), std::string::npos);
    EXPECT_TRUE(dialogs::blank(d, Rect{8, 4, 8, 77}));
    EXPECT_TRUE(dialogs::blank(d, Rect{14, 4, 14, 77}));
}

TEST(Panels, StatisticsAndRewriteInTheAlignmentFolder)
{
    testsupport::TempDir dir;
    Session s = run_panels(dir, "stat", "v4.ali", alignment, "Enter");
    EXPECT_EQ(s.run.status, 3) << s.run.err;
    EXPECT_EQ(s.run.out, "read 0 sequences 3 columns 4\nstat 1 1\n");
    ASSERT_EQ(s.dumps.size(), 2u);
    const Dump &d = s.dumps[1];
    const std::string shared = "There are 1 gaps shared by all the species ";
    const std::string rich = "There are 1 sites with more than 50% of gaps ";
    EXPECT_EQ(d.at(8, 12, int(shared.size())), shared);
    EXPECT_EQ(d.fg_at(8, 12, 1), "7");
    EXPECT_EQ(d.at(9, 12, int(rich.size())), rich);
    EXPECT_EQ(d.fg_at(9, 12, 1), "7");
    EXPECT_EQ(d.at(7, 10, 61), std::string(61, ' '));
    EXPECT_EQ(d.at(10, 10, 61), std::string(61, ' '));

    // A folder that takes the temporary name in the working folder: the
    // window's rewrite must not use that place.
    testsupport::TempDir dir2;
    testsupport::make_dirs(dir2 / "work/TARNOVEK.TMP/x");
    s = run_panels(dir2, "write", "v4.1.ali", alignment, "Enter");
    EXPECT_EQ(s.run.status, 3) << s.run.err;
    EXPECT_EQ(s.run.out, "read 0 sequences 3 columns 4\nstat 1 1\nwritten\n");
    ASSERT_EQ(s.dumps.size(), 2u);
    EXPECT_EQ(s.dumps[1].at(9, 32, 12), "NOW WRITING ");
    EXPECT_EQ(s.dumps[1].fg_at(9, 32, 1), "e");
    EXPECT_EQ(testsupport::read_file(dir2 / "seq/v4.1.ali"),
              "#RNA 18S\n#Eukaryota, V4\n>Homo sapiens\nAC-\n>Mus\nA-G\n>Gallus\nTC-\n");
    EXPECT_EQ(testsupport::read_file(dir2 / "seq/v4.1.bak"), alignment);
    EXPECT_TRUE(testsupport::exists(dir2 / "work/TARNOVEK.TMP/x"));
    // Nothing else in the alignment folder: no temporary file stays.
    EXPECT_EQ(testsupport::names_in(dir2 / "seq"), (std::vector<std::string>{"v4.1.ali", "v4.1.bak"}));
}
