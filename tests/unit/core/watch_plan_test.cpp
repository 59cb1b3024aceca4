// Hot reload without a window: which sections a saved file concerns, and the
// batching of bursts of saves.
#include <gtest/gtest.h>

#include "capture.h"
#include "core/watch_plan.h"

namespace {

// Each test starts with an empty section list and debug mode on. TearDown empties the list again
// and restores the whole config copied when the fixture was built, so no cfg change leaks into
// later tests.
struct WatchPlanTest : ::testing::Test {
    LogCapture capture;
    Config saved = cfg;
    void SetUp() override {
        section_list_clear();
        cfg.debug = 1;
    }
    void TearDown() override {
        section_list_clear();
        cfg = saved;
    }
    // The file name given here is the script a section belongs to, and it is what a plan later
    // reports in its scripts list when that script is saved.
    void parse(const std::string& text, const char* file) { script_parse(text.data(), text.size(), file); }
    // Keeps the plan's order, so a whole list of sections compares in one EXPECT_EQ.
    static std::vector<std::string> ids(const std::vector<Section*>& sections) {
        std::vector<std::string> out;
        for (const Section* s : sections) out.push_back(s->id);
        return out;
    }
};

using Ids = std::vector<std::string>;

}  // namespace

// A key lowercases the path, turns backslashes into slashes, folds doubled slashes and drops "."
// segments. A leading slash stays, so "/tmp/abs.tga" keeps its root, and an empty path gives an
// empty key.
TEST(WatchPath, KeysCompareAsTheDataLayerFindsFiles) {
    const struct { const char* path; const char* key; } cases[] = {
        {"./Data//Pics\\A.TGA", "data/pics/a.tga"},
        {"data/pics/a.tga", "data/pics/a.tga"},
        {"./main.dsq", "main.dsq"},
        {"././x/./y.spl", "x/y.spl"},
        {"/tmp/abs.tga", "/tmp/abs.tga"},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(watch_path_key(c.path), c.key) << c.path;

    // Only the last path component is checked, and the check is case-sensitive, so "main.DSQ" is
    // no script.
    EXPECT_TRUE(watch_is_script("./scenes/intro.dsq"));
    EXPECT_TRUE(watch_is_script("a.dsq.bak"));  // discovery's rule: ".dsq" anywhere in the name
    EXPECT_FALSE(watch_is_script("./x.dsq/pic.tga"));  // a folder's name does not count
    EXPECT_FALSE(watch_is_script("main.DSQ"));

    // An archive stands for a folder named by its lowercased base name, for .zip and .DAT alike. A
    // plain file, or a bare ".zip" with no base name, gives an empty folder.
    EXPECT_EQ(watch_archive_folder("./data.zip"), "data");
    EXPECT_EQ(watch_archive_folder("Data.DAT"), "data");
    EXPECT_EQ(watch_archive_folder("pics/a.tga"), "");
    EXPECT_EQ(watch_archive_folder(".zip"), "");
}

// Two scripts are parsed. Each saved path must then list exactly the sections that read it, in the
// order they were created.
TEST_F(WatchPlanTest, ASavedFileNamesTheSectionsThatReadItInCreationOrder) {
    parse("[image]\nid first\nstart 0\nend 5\nstring data/pics/A.tga\n"
          "[camera]\nid cam\nstart 0\nend 5\nspline data/cam.spl\n"
          "[glslshaderbind]\nid shader\nstart 0\nend 5\nstring data/s.vert\nstring data/s.frag\n"
          "string float k sin(t)\nstring sampler2D tex data/pics/a.tga\n",
          "./main.dsq");
    parse("[image]\nid second\nstart 1\nend 5\nstring ./data/pics/a.tga\n"
          "[sound]\nid music\nstart 0\nend 60\nstring data/tune.ogg\n"
          "[objectMorph]\nid morph\nstart 0\nend 5\nstring data/a.3ds\nstring data/b.3ds\nstring data/l.txt\n"
          "[efxRepeat]\nid rep\nstart 0\nend 5\nparam 1 1 1\nstring image\nstring data/rep.tga\n"
          "[image]\nid buffer\nstart 0\nend 5\nparam 1 0\nstring data/pics/a.tga\n",
          "./more/other.dsq");
    ASSERT_TRUE(capture.err.empty()) << capture.err;
    // "shader" appears for the picture because its sampler string names data/pics/a.tga, the same
    // key as "first" and "second".
    const struct { const char* saved; Ids sections; } cases[] = {
        // Any spelling of the picture; the buffer image ignores its string.
        {"./DATA/pics/a.TGA", {"first", "shader", "second"}},
        {"data/cam.spl", {"cam"}},
        {"data/s.frag", {"shader"}},
        {"data/tune.ogg", {"music"}},
        {"data/b.3ds", {"morph"}},
        {"data/l.txt", {"morph"}},
        {"data/rep.tga", {"rep"}},
        {"data/unused.tga", {}},
        {"sin(t)", {}},  // formulas are not files
    };
    // Saving a non-script file never rereads a script, so scripts stays empty in every case.
    for (const auto& c : cases) {
        const WatchPlan plan = watch_plan(c.saved, section_list);
        EXPECT_TRUE(plan.scripts.empty()) << c.saved;
        EXPECT_EQ(ids(plan.sections), c.sections) << c.saved;
    }
}

TEST_F(WatchPlanTest, AScriptIsReadAgainWholeAndItsOwnSectionsAreNotListedTwice) {
    parse("[image]\nid mine\nstart 0\nend 5\nstring p.tga\n", "./a.dsq");
    parse("[image]\nid theirs\nstart 0\nend 5\nstring a.dsq\n", "./b.dsq");  // names it as a picture
    // Rereading a.dsq recreates "mine", so it is left out of sections. "theirs" lives in b.dsq and
    // only names a.dsq as a string, so it is listed.
    WatchPlan plan = watch_plan("./a.dsq", section_list);
    EXPECT_EQ(plan.scripts, Ids{"./a.dsq"});
    EXPECT_EQ(ids(plan.sections), Ids{"theirs"});
    // A new script declares nothing yet; it is still read.
    plan = watch_plan("./new.dsq", section_list);
    EXPECT_EQ(plan.scripts, Ids{"./new.dsq"});
    EXPECT_TRUE(plan.sections.empty());
    // A picture a section of the saved script names: only that section.
    plan = watch_plan("p.tga", section_list);
    EXPECT_EQ(ids(plan.sections), Ids{"mine"});
}

TEST_F(WatchPlanTest, AnArchiveIsOneFileForEverythingInsideIt) {
    parse("[image]\nid packed\nstart 0\nend 5\nstring pack/p.tga\n", "./pack/inside.dsq");
    parse("[image]\nid outside\nstart 0\nend 5\nstring pack/q.tga\n"
          "[image]\nid spline\nstart 0\nend 5\nstring p.tga\nspline PACK/m.spl\n"
          "[image]\nid other\nstart 0\nend 5\nstring packed/p.tga\n",
          "./main.dsq");
    // pack.zip covers every path under "pack/" in any case: the script inside is reread, "outside"
    // matches pack/q.tga, and "spline" matches through PACK/m.spl. "other" names packed/p.tga,
    // which only shares a prefix and does not match.
    const WatchPlan plan = watch_plan("./pack.zip", section_list);
    EXPECT_EQ(plan.scripts, Ids{"./pack/inside.dsq"});
    EXPECT_EQ(ids(plan.sections), (Ids{"outside", "spline"}));
}

TEST(WatchBatch, ABurstOfSavesIsHandedOnOncePerFileAfterAQuietSpell) {
    // A batch becomes due 60 ms after the last save, or 250 ms after the first save, whichever
    // comes first.
    WatchBatch b(60, 250);
    // An empty batch has nothing to wait for (-1) and is never due.
    EXPECT_EQ(b.wait_ms(0), -1);
    EXPECT_FALSE(b.due(0));
    // 1,000 saves of two files, one every 0.1 ms.
    for (int i = 0; i < 1000; i++) b.add(i % 2 ? "./main.dsq" : "./pics/a.tga", i / 10);
    EXPECT_EQ(b.size(), 2u);
    EXPECT_FALSE(b.due(99));
    // At the last save's own time the full 60 ms quiet spell remains, so the batch is due at 159.
    EXPECT_EQ(b.wait_ms(99), 60);
    EXPECT_TRUE(b.due(99 + 60));
    b.add("./MAIN.dsq", 100);  // the same file in another spelling
    // Each file comes out once, in the order it was first added. The later "./MAIN.dsq" merges
    // into "./main.dsq", and the first spelling is kept.
    EXPECT_EQ(b.take(), (std::vector<std::string>{"./pics/a.tga", "./main.dsq"}));
    EXPECT_EQ(b.size(), 0u);
    EXPECT_EQ(b.wait_ms(1000), -1);
}

TEST(WatchBatch, AStreamOfSavesNeverHoldsTheBatchBackLongerThanTheLongestWait) {
    WatchBatch b(60, 250);
    long long t = 1000;
    b.add("./a.dsq", t);
    while (!b.due(t)) {
        t += 10;
        b.add("./a.dsq", t);
        // Stops the loop if the batch never becomes due.
        ASSERT_LT(t, 2000);
    }
    // With a save every 10 ms, the 60 ms quiet spell never passes. The 250 ms cap counted from the
    // first save, 1000 + 250, releases the batch.
    EXPECT_EQ(t, 1250);
}

TEST(WatchKeys, WindowRecordingSoundAndNetworkKeysNeedARestart) {
    int live = 0;
    for (const ConfigKey& k : config_keys) live += watch_key_is_live(k.name) ? 1 : 0;
    // Exactly 25 keys need a restart; every other key counts as live.
    EXPECT_EQ(live, CONFIG_KEY_COUNT - 25);
    // The lookup ignores case, as "GL_HEIGHT" shows.
    for (const char* key : {"gl_width", "GL_HEIGHT", "record", "sound", "slave_port", "demo_name", "watch"}) {
        EXPECT_FALSE(watch_key_is_live(key)) << key;
    }
    for (const char* key : {"demo_end", "demo_start", "loop", "debug", "fps", "bpm", "texture_detail", "record_fps"}) {
        EXPECT_TRUE(watch_key_is_live(key)) << key;
    }
}

TEST_F(WatchPlanTest, ACopiedDefinitionHasTheScriptLinesAndNothingLoaded) {
    parse("[image]\nid pic\nstart 1\nend 4\nlayer 3\nenabled 0\nblend ONE ONE\nalpha GREATER 0.1 0.9\n"
          "param 1 2\nstring a.tga\nspline m.spl 2\n",
          "./a.dsq");
    ASSERT_TRUE(capture.err.empty()) << capture.err;
    Section* s = section_list;
    // The copy takes every parsed field but nothing loaded: splines stay null and the copy is
    // linked to no neighbour.
    Section* c = section_copy_definition(*s);
    EXPECT_EQ(c->id, "pic");
    EXPECT_EQ(c->type, s->type);
    EXPECT_EQ(c->start, 1);
    EXPECT_EQ(c->end, 4);
    // The duration comes from end minus start: 4 - 1 = 3.
    EXPECT_EQ(c->duration, 3);
    EXPECT_EQ(c->layer, 3);
    EXPECT_EQ(c->enabled, 0);
    EXPECT_EQ(c->blend_src, 1);
    EXPECT_EQ(c->alpha_to, 0.9f);
    EXPECT_EQ(c->param_count, 2);
    EXPECT_EQ(c->params[1], 2);
    EXPECT_EQ(c->strings[0], "a.tga");
    EXPECT_EQ(c->spline_files[0], "m.spl");
    EXPECT_EQ(c->spline_durations[0], 2);
    EXPECT_EQ(c->splines[0], nullptr);
    EXPECT_EQ(c->script_file, "./a.dsq");
    EXPECT_EQ(c->script_line, 1);
    EXPECT_EQ(c->next, nullptr);
    // It takes the original's place in the list.
    section_list_insert_before(c, s);
    EXPECT_EQ(section_list, c);
    EXPECT_EQ(c->next, s);
    EXPECT_EQ(s->prev, c);
}
