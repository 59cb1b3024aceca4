// The studio's production model on scripts in a temporary folder: keys that
// last, what it may write, edits, undo and redo byte for byte, and changes
// made on disk by another program.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iterator>

#include "studio/production.h"

namespace {

// Binary mode keeps "\r\n" byte for byte, which the byte-exact checks rely on.
void write(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

std::string read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A production in a temporary folder, made the current folder as the studio
// makes it; a script outside it, reached through a link.
struct StudioProduction : ::testing::Test {
    // mkdtemp replaces the XXXXXX in place, hence a writable array rather than a string.
    char folder[64] = "/tmp/vantor-studio-test-XXXXXX";
    // Lies beside the folder, not in it, so linked.dsq leads out of the production.
    std::string outside;
    // The working folder before SetUp, restored in TearDown so later tests do not run inside a
    // deleted folder.
    std::string previous;
    const std::string main_text = "demo_end 30\n; the opening\n[image]\nid logo\nstart 1\nend 5\r\n"
                                  "[efxFader]\nstart 2\nend 4\n";
    // A second "id logo" makes the id shared, so the link must address these sections by place.
    const std::string sub_text = "[image]\nid logo\nstart 6\nend 8\n";

    // Makes prod/ with two scripts, a non-script and a link to a script outside, then enters prod
    // so every script path starts with "./".
    void SetUp() override {
        ASSERT_NE(mkdtemp(folder), nullptr);
        char here[4096];
        previous = getcwd(here, sizeof here);
        outside = std::string(folder) + "-outside.dsq";
        const std::string root = std::string(folder) + "/prod";
        ASSERT_EQ(system(("mkdir -p " + root + "/sub").c_str()), 0);
        write(root + "/main.dsq", main_text);
        write(root + "/sub/b.dsq", sub_text);
        write(root + "/notes.txt", "not a script\n");
        write(outside, "[image]\nid away\nstart 0\nend 1\n");
        // The link is what makes the outside script readable yet not writable.
        ASSERT_EQ(symlink(outside.c_str(), (root + "/linked.dsq").c_str()), 0);
        ASSERT_EQ(chdir(root.c_str()), 0);
    }
    void TearDown() override {
        ASSERT_EQ(chdir(previous.c_str()), 0);
        // The outside script is not below `folder`, so it is removed by name.
        system(("rm -rf " + std::string(folder) + " " + outside).c_str());
    }
    // First section read from `script` at `line`, or nullptr when none.
    static const StudioSection* at(const Production& p, const std::string& script, int line) {
        for (const StudioSection& s : p.sections()) {
            if (s.script == script && s.line == line) return &s;
        }
        return nullptr;
    }
};

}  // namespace

TEST_F(StudioProduction, ReadsEveryScriptWithTheEnginesParser) {
    Production p(".");
    p.load();
    // Four sections: two in main.dsq, one in sub/b.dsq and one through the link; notes.txt is not
    // read.
    ASSERT_EQ(p.sections().size(), 4u);
    EXPECT_FLOAT_EQ(p.demo_end(), 30);
    const StudioSection* fader = at(p, "./main.dsq", 8);  // after a CR LF line: one line more
    ASSERT_NE(fader, nullptr);
    EXPECT_EQ(fader->type, "efxFader");
    EXPECT_EQ(fader->id, "");
    EXPECT_TRUE(fader->shared_id);
    const StudioSection* logo = at(p, "./main.dsq", 3);
    ASSERT_NE(logo, nullptr);
    EXPECT_TRUE(logo->shared_id);  // sub/b.dsq has a logo too
    // The "./" prefix is dropped.
    EXPECT_EQ(studio_relative(logo->script), "main.dsq");
}

TEST_F(StudioProduction, WritesOnlyScriptsItReadBelowTheFolder) {
    Production p(".");
    p.load();
    const struct {
        const char* script;
        bool writable;
        const char* why;
    } cases[] = {
        {"./main.dsq", true, ""},
        {"./sub/b.dsq", true, ""},
        {"./linked.dsq", false, "leads out of the production folder"},  // read, but a link out
        {"./notes.txt", false, "is not a script the studio read"},
        {"./sub/../main.dsq", false, "leads out of the production folder"},
        {"../prod/main.dsq", false, "leads out of the production folder"},
        {"./missing.dsq", false, "is not a script the studio read"},
    };
    // Paths are judged as given: "./sub/../main.dsq" and "../prod/main.dsq" name a script that was
    // read, yet are refused as leading out.
    for (const auto& c : cases) {
        std::string why;
        EXPECT_EQ(p.writable(c.script, why), c.writable) << c.script;
        if (!c.writable) {
            EXPECT_NE(why.find(c.why), std::string::npos) << c.script << ": " << why;
        }
    }
    // An edit of the section the link leads to is refused, the file untouched.
    const StudioSection* away = at(p, "./linked.dsq", 1);
    ASSERT_NE(away, nullptr);
    SectionEdit e;
    e.has_layer = true;
    e.layer = 3;
    StudioChange change;
    // 409 is the refusal for a section that may not be written.
    EXPECT_EQ(p.edit(away->key, e, change).status, 409);
    EXPECT_EQ(read(outside), "[image]\nid away\nstart 0\nend 1\n");
}

TEST_F(StudioProduction, EditUndoRedoRestoreBytesExactly) {
    Production p(".");
    p.load();
    const std::string key = at(p, "./main.dsq", 8)->key;
    const int revision = p.revision();
    SectionEdit e;
    // The chained assignment sets both flags; end and enabled stay unchanged.
    e.has_start = e.has_layer = true;
    e.start = 2.5;
    e.layer = 7;
    StudioChange change;
    // Status 0 means the edit was written.
    ASSERT_EQ(p.edit(key, e, change).status, 0);
    const std::string edited = read("main.dsq");
    // The start line is rewritten in place, the missing layer line is inserted right after the
    // header, and the CR LF line above is untouched.
    EXPECT_EQ(edited, "demo_end 30\n; the opening\n[image]\nid logo\nstart 1\nend 5\r\n"
                      "[efxFader]\nlayer 7\nstart 2.5\nend 4\n");
    EXPECT_GT(change.revision, revision);
    EXPECT_EQ(change.section.key, key);
    EXPECT_DOUBLE_EQ(change.section.start, 2.5);
    EXPECT_EQ(change.section.layer, 7);
    // `before` keeps the values from before the edit, as the engine still has them.
    EXPECT_DOUBLE_EQ(change.before.start, 2);  // what the engine had
    // The inserted line comes after the header, so the section's line stays 8.
    EXPECT_EQ(p.find(key)->line, 8);

    // Undo restores main.dsq exactly as SetUp wrote it and puts the old values back into `change`.
    ASSERT_EQ(p.undo(change).status, 0);
    EXPECT_EQ(read("main.dsq"), main_text);
    EXPECT_DOUBLE_EQ(change.section.start, 2);
    // One edit gives exactly one undo step; the second undo is refused with this message.
    EXPECT_EQ(p.undo(change).message, "nothing to undo");
    ASSERT_EQ(p.redo(change).status, 0);
    EXPECT_EQ(read("main.dsq"), edited);
    EXPECT_EQ(p.redo(change).message, "nothing to redo");
}

TEST_F(StudioProduction, RefusesBadTimesAndUnknownKeysChangingNothing) {
    Production p(".");
    p.load();
    const std::string key = at(p, "./main.dsq", 3)->key;
    const struct {
        const char* key;
        double start, end;
        int status;
    } cases[] = {
        {"", 9, 10, 404}, {"nobody", 1, 2, 404}, {nullptr, 6, 5, 400}, {nullptr, 3, 3, 400},
    };
    for (const auto& c : cases) {
        SectionEdit e;
        e.has_start = e.has_end = true;
        e.start = c.start;
        e.end = c.end;
        StudioChange change;
        EXPECT_EQ(p.edit(c.key ? c.key : key, e, change).status, c.status);
    }
    // Refused edits leave the file as it was.
    EXPECT_EQ(read("main.dsq"), main_text);
}

TEST_F(StudioProduction, ChangesOnDiskAreReadAndKeysStay) {
    Production p(".");
    p.load();
    const std::string logo = at(p, "./main.dsq", 3)->key;
    const std::string fader = at(p, "./main.dsq", 8)->key;
    const std::string other = at(p, "./sub/b.dsq", 1)->key;
    // Nothing changed on disk since load, so refresh reports no change.
    EXPECT_FALSE(p.refresh());
    // Another editor adds a section before the others and retimes one.
    write("main.dsq", "[image]\nstart 0\nend 1\n" + main_text);
    ASSERT_TRUE(p.refresh());
    EXPECT_EQ(p.sections().size(), 5u);
    EXPECT_EQ(at(p, "./main.dsq", 6)->key, logo);
    EXPECT_EQ(at(p, "./main.dsq", 11)->key, fader);
    EXPECT_EQ(at(p, "./sub/b.dsq", 1)->key, other);
    // A script that goes takes its sections; a new one brings its own.
    ASSERT_EQ(rename("sub/b.dsq", "sub/c.dsq"), 0);
    ASSERT_TRUE(p.refresh());
    // The old key is gone, not carried over to sub/c.dsq.
    EXPECT_EQ(p.find(other), nullptr);
    EXPECT_NE(at(p, "./sub/c.dsq", 1), nullptr);
}

TEST_F(StudioProduction, UndoRefusesToOverwriteAChangeMadeOnDisk) {
    Production p(".");
    p.load();
    const std::string key = at(p, "./sub/b.dsq", 1)->key;
    SectionEdit e;
    e.has_enabled = true;
    e.enabled = false;
    StudioChange change;
    ASSERT_EQ(p.edit(key, e, change).status, 0);
    // The end moves from 8 to 9 behind the production's back.
    write("sub/b.dsq", "[image]\nid logo\nstart 6\nend 9\n");  // someone else's save
    const StudioRefusal refused = p.undo(change);
    EXPECT_EQ(refused.status, 409);
    EXPECT_NE(refused.message.find("changed on disk"), std::string::npos) << refused.message;
    EXPECT_EQ(read("sub/b.dsq"), "[image]\nid logo\nstart 6\nend 9\n");
    // The refused undo has also read the new version of the file.
    EXPECT_DOUBLE_EQ(p.find(key)->end, 9);  // the other change is read
    // An edit of a script changed since it was read is refused once, then works.
    write("sub/b.dsq", "[image]\nid logo\nstart 6\nend 10\n");
    // The first edit sees that the file changed since it was read and re-reads it; the second edit
    // then works on the fresh text.
    EXPECT_EQ(p.edit(key, e, change).status, 409);
    EXPECT_EQ(p.edit(key, e, change).status, 0);
}
