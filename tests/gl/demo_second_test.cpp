// Smoke test of the bundled production demos/second: a copy plays headless to
// its end, recorded at a low rate, with the GL state guard's hook tally on.
// It must end normally without an error line, every section type its scripts
// name must have played (init or exec hooks in the tally), and pictures from
// each of its six parts must be neither black nor alike. The production
// itself is never written to: a script "~test.dsq", read last, adds the
// recording keys.
#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "demo_util.h"
#include "harness/harness.h"

namespace {

using harness::Image;
using harness::Production;
using harness::Rgba;

constexpr float RECORD_FPS = 2.0f;  // frames per second of the recording
constexpr float DEMO_END = 76.8f;   // the production's demo_end
constexpr int VIEW_TOP = 60, VIEW_BOTTOM = 419;  // the 640 x 360 picture inside the letterbox

std::string source_dir() { return std::string(VANTOR_SOURCE_DIR) + "/demos/second"; }

// Types named by the production's scripts, each once.
std::set<std::string> types_used() {
    std::set<std::string> types;
    for (const std::string& script : demo_util::script_files(source_dir())) {
        for (const std::string& t : demo_util::section_types_in(script)) types.insert(t);
    }
    return types;
}

// The tally file: type name -> init and exec calls.
std::map<std::string, long> read_tally(const std::string& path) {
    std::map<std::string, long> tally;
    std::ifstream in(path);
    std::string name;
    long count = 0;
    while (in >> name >> count) tally[name] = count;
    return tally;
}

int max_channel(Rgba c) { return std::max({c.r, c.g, c.b}); }

// Mean of the brightest channel over the picture, and the brightest pixel.
void picture_light(const Image& img, double& mean, int& brightest) {
    long sum = 0, n = 0;
    brightest = 0;
    for (int y = VIEW_TOP; y <= VIEW_BOTTOM; y++) {
        for (int x = 0; x < img.width; x++) {
            const int v = max_channel(img.at(x, y));
            sum += v;
            n++;
            brightest = std::max(brightest, v);
        }
    }
    mean = static_cast<double>(sum) / n;
}

// Share of the picture's pixels where two frames differ by more than 24 in
// some channel.
double share_different(const Image& a, const Image& b) {
    long differ = 0, n = 0;
    for (int y = VIEW_TOP; y <= VIEW_BOTTOM; y++) {
        for (int x = 0; x < a.width; x++) {
            const Rgba p = a.at(x, y), q = b.at(x, y);
            const int d = std::max({std::abs(p.r - q.r), std::abs(p.g - q.g), std::abs(p.b - q.b)});
            if (d > 24) differ++;
            n++;
        }
    }
    return static_cast<double>(differ) / n;
}

// One moment of each part (docs/demo-second.md), away from the bar flashes.
struct Moment {
    float seconds;
    const char* what;
};
const Moment MOMENTS[] = {
    {6.0f, "orbit: the planet and the subtitle"},
    {19.0f, "belt: the asteroid tunnel"},
    {31.0f, "machine: the jeep on the hills"},
    {45.5f, "pulse: the blob and its cloud of copies"},
    {57.0f, "signal: the hills through the GLSL pass"},
    {70.0f, "finale: the planet, its ring and the title"},
};

TEST(DemoSecond, PlaysHeadlessToItsEndWithEveryTypeItUses) {
    const std::set<std::string> used = types_used();
    EXPECT_GE(used.size(), 20u) << "the production shows at least 20 section types";

    Production production;
    ASSERT_EQ(harness::shell("cp -r '" + source_dir() + "/.' '" + production.dir() + "'"), 0);
    production.write("~test.dsq",
                     "; recording settings of the smoke test\n"
                     "record 1\n"
                     "record_fps 2\n"
                     "compress_tga 1\n");
    harness::RunOptions options;
    options.timeout_seconds = 280;
    options.env.push_back("VANTOR_HOOK_TALLY=" + production.path("tally.txt"));
    const harness::RunResult result = production.run(options);

    ASSERT_FALSE(result.timed_out);
    EXPECT_EQ(result.exit_code, 0) << result.err;
    EXPECT_EQ(result.err.find("Error"), std::string::npos) << result.err;
    ASSERT_EQ(static_cast<int>(result.frames.size()), demo_util::expected_frame_count(0.0f, DEMO_END, RECORD_FPS));

    // Every type the scripts name played.
    const std::map<std::string, long> tally = read_tally(production.path("tally.txt"));
    for (const std::string& type : used) {
        EXPECT_GT(tally.count(type) ? tally.at(type) : 0, 0) << type << " never played";
    }

    std::vector<Image> pictures;
    for (const Moment& m : MOMENTS) {
        SCOPED_TRACE(testing::Message() << m.seconds << " s, " << m.what);
        pictures.push_back(result.frame(static_cast<size_t>(m.seconds * RECORD_FPS + 0.5f)));
        const Image& img = pictures.back();
        ASSERT_EQ(img.width, 640);
        ASSERT_EQ(img.height, 480);
        double mean = 0;
        int brightest = 0;
        picture_light(img, mean, brightest);
        EXPECT_GT(mean, 5.0) << "a black picture";
        EXPECT_GT(brightest, 150) << "nothing bright";
    }
    for (size_t i = 0; i < pictures.size(); i++) {
        for (size_t j = i + 1; j < pictures.size(); j++) {
            EXPECT_GT(share_different(pictures[i], pictures[j]), 0.2)
                << MOMENTS[i].what << " looks like " << MOMENTS[j].what;
        }
    }
}

}  // namespace
