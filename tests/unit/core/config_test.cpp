/*
 * Tests the configuration key table, the global cfg record, command-line parsing and loadFile. The
 * key tests compare config_keys with an expected order, types and a default-constructed Config.
 * The reset tests set every key through config_set, then call config_reset or video_defaults and
 * see which members return to their defaults. The override tests queue KEY=VALUE strings, parse a
 * script that sets the same keys, then apply the overrides last so they win. cfg is one global
 * shared by every test, so tests that change it either assign back a saved copy or set the fields
 * they touched back by hand.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstring>

#include "capture.h"

TEST(Config, KeysInOrderWithTheirTypesAndDefaults) {
    const char* names[CONFIG_KEY_COUNT] = {
        "demo_name", "config_dialog", "fps", "timing", "debug", "record", "record_fps", "compress_tga",
        "loop", "sound", "bpm", "bench", "demo_start", "demo_end", "slave", "gl_fullscreen", "gl_panoramic",
        "gl_info", "gl_width", "gl_height", "gl_bpp", "gl_zbuffer", "gl_stencil", "gl_accum",
        "gl_multisampling", "gl_rttWidth", "gl_rttHeight", "gl_lowquality", "gl_gamma", "texture_detail",
        "slave_address", "slave_port", "texture_compression", "watch", "record_pipe", "record_subframes",
        "record_shutter", "preview_port"};
    // EXPECT_STREQ compares contents, so a key at the wrong index fails with both names shown; if
    // CONFIG_KEY_COUNT exceeded the listed names, the unlisted entries would be null and fail too.
    for (int i = 0; i < CONFIG_KEY_COUNT; i++) EXPECT_STREQ(config_keys[i].name, names[i]);

    // Defaults come from a fresh record, since the global cfg may hold values left by earlier
    // tests.
    Config defaults;
    EXPECT_EQ(defaults.demo_name, "Maltrove");
    EXPECT_EQ(defaults.record_fps, 25.0f);
    EXPECT_EQ(defaults.sound, 1);
    EXPECT_EQ(defaults.bpm, 120.0f);
    EXPECT_EQ(defaults.demo_end, 20.0f);
    EXPECT_EQ(defaults.gl_panoramic, 1);
    EXPECT_EQ(defaults.gl_width, 640);
    EXPECT_EQ(defaults.gl_height, 480);
    EXPECT_EQ(defaults.gl_bpp, 32);
    EXPECT_EQ(defaults.gl_zbuffer, 16);
    EXPECT_EQ(defaults.gl_rttWidth, 1024);
    EXPECT_EQ(defaults.gl_rttHeight, 512);
    EXPECT_EQ(defaults.gl_gamma, 1.0f);
    EXPECT_EQ(defaults.texture_detail, 5);
    EXPECT_EQ(defaults.slave_address, "127.0.0.1");
    EXPECT_EQ(defaults.slave_port, 28000);
    EXPECT_EQ(defaults.texture_compression, 1);
    EXPECT_EQ(defaults.watch, 0);
    // Types are checked by index in the order asserted above: 33 is watch, 0 demo_name, 6
    // record_fps, 28 gl_gamma, 29 texture_detail, 30 slave_address, 31 slave_port, 32
    // texture_compression.
    EXPECT_EQ(config_keys[33].type, CONFIG_INT);
    EXPECT_EQ(config_keys[0].type, CONFIG_STRING);
    EXPECT_EQ(config_keys[6].type, CONFIG_FLOAT);
    EXPECT_EQ(config_keys[28].type, CONFIG_FLOAT);
    EXPECT_EQ(config_keys[29].type, CONFIG_INT);
    EXPECT_EQ(config_keys[30].type, CONFIG_STRING);
    EXPECT_EQ(config_keys[31].type, CONFIG_INT);
    EXPECT_EQ(config_keys[32].type, CONFIG_INT);
}

TEST(Config, VideoDefaultsResetTheVideoKeysOnly) {
    cfg.gl_width = 1;
    cfg.gl_gamma = 3;
    cfg.texture_detail = 2;
    // video_defaults puts gl_width and gl_gamma back but leaves texture_detail at 2, which places
    // texture_detail outside the video group.
    video_defaults();
    EXPECT_EQ(cfg.gl_width, 640);
    EXPECT_EQ(cfg.gl_gamma, 1.0f);
    EXPECT_EQ(cfg.texture_detail, 2);  // not a video default
    // The shared cfg gets texture_detail's default 5 back by hand.
    cfg.texture_detail = 5;
}

TEST(Config, EachResetGroupRestoresItsOwnKeysToTheirDefaults) {
    const Config saved = cfg;
    // Before each reset every key is set to "7", so a key the reset leaves alone still reads 7
    // afterwards, while a key whose reset field equals the group must match a fresh default;
    // CONFIG_KEPT is checked the same way.
    for (int group : {CONFIG_RESET_KERNEL, CONFIG_RESET_VIDEO, CONFIG_KEPT}) {
        // ASSERT stops at the first key config_set rejects; "7" becomes 7 for int keys, 7.0 for
        // float keys and the text "7" for strings.
        for (const ConfigKey& k : config_keys) ASSERT_TRUE(config_set(k.name, "7"));
        config_reset(group);
        Config fresh;
        for (int i = 0; i < CONFIG_KEY_COUNT; i++) {
            const ConfigKey& k = config_keys[i];
            // Compares the key's member with a fresh record's, by its offset.
            const ptrdiff_t at = static_cast<const char*>(k.variable) - reinterpret_cast<const char*>(&cfg);
            // k.variable points into the global cfg, so subtracting &cfg gives the member's byte
            // offset, and adding that offset to &fresh reaches the same member in the default
            // record.
            const void* def = reinterpret_cast<const char*>(&fresh) + at;
            std::string now, want;
            if (k.type == CONFIG_INT) {
                // Every type is turned into a string, so one EXPECT_EQ compares int, float and
                // string keys, with the key name in the failure message.
                now = std::to_string(*static_cast<int*>(k.variable)), want = std::to_string(*static_cast<const int*>(def));
            } else if (k.type == CONFIG_FLOAT) {
                now = std::to_string(*static_cast<float*>(k.variable)), want = std::to_string(*static_cast<const float*>(def));
            } else {
                now = *static_cast<std::string*>(k.variable), want = *static_cast<const std::string*>(def);
            }
            if (k.reset == group) {
                EXPECT_EQ(now, want) << k.name;
            } else {
                // A float left untouched reads back as to_string(7.0f), "7.000000", while int and
                // string keys read "7".
                EXPECT_EQ(now, k.type == CONFIG_FLOAT ? std::to_string(7.0f) : std::string("7")) << k.name;
            }
        }
    }
    cfg = saved;
}

TEST(Config, ValuesScanByTypeAndBadValuesKeepTheOldOne) {
    Config saved = cfg;
    // Key names match regardless of letter case, and an int key scans "1.9" only up to the dot,
    // giving 1.
    EXPECT_TRUE(config_set("DEBUG", "1.9"));
    EXPECT_EQ(cfg.debug, 1);
    // config_set still returns true when the value does not scan: the key exists, and the old
    // value is kept.
    EXPECT_TRUE(config_set("demo_end", "abc"));
    EXPECT_EQ(cfg.demo_end, saved.demo_end);
    EXPECT_TRUE(config_set("demo_end", "12.5"));
    EXPECT_EQ(cfg.demo_end, 12.5f);
    // A string value is taken whole, the ';' and the trailing blank included.
    EXPECT_TRUE(config_set("demo_name", "My Demo ; not a comment "));
    EXPECT_EQ(cfg.demo_name, "My Demo ; not a comment ");
    EXPECT_FALSE(config_set("no_such_key", "1"));
    cfg = saved;
}

TEST(Config, CommandLineOverridesWinOverTheScripts) {
    const Config saved = cfg;
    const struct {
        const char* assignment;
        const char* error;  // "" when kept
    } cases[] = {
        {"slave=1", ""}, {"Slave_Port=28007", ""}, {"demo_name=a=b", ""}, {"debug=", ""},
        {"slave", "is not KEY=VALUE"}, {"=1", "is not KEY=VALUE"}, {"bogus=1", "unknown configuration key 'bogus'"},
    };
    // The override list is global; clearing it first drops anything left by earlier tests.
    config_overrides_clear();
    for (const auto& c : cases) {
        std::string error;
        // Only the cases with an empty error are accepted; find("") matches any text, so for those
        // cases the error string is not checked.
        EXPECT_EQ(config_override_add(c.assignment, error), c.error[0] == 0) << c.assignment;
        EXPECT_NE(error.find(c.error), std::string::npos) << c.assignment << ": " << error;
    }
    const std::string script = "slave 0\nslave_port 9\ndemo_name x\ndebug 1\n";
    script_parse(script.data(), script.size(), "t.dsq");
    // Overrides are applied after the script, so "slave=1" beats the script's "slave 0" and
    // "Slave_Port=28007" beats "slave_port 9".
    config_overrides_apply();
    EXPECT_EQ(cfg.slave, 1);
    EXPECT_EQ(cfg.slave_port, 28007);
    EXPECT_EQ(cfg.demo_name, "a=b");
    EXPECT_EQ(cfg.debug, 1);  // an empty value does not scan: the script's stays
    config_overrides_clear();
    // The script parse feeds the global section list, which is cleared so later tests start from
    // an empty list.
    section_list_clear();
    cfg = saved;
}

// The folder is the second argument when given, otherwise the program path's folder:
// "/opt/demo/vantor" gives "/opt/demo", a bare name or "./vantor" gives ".", and "/vantor" gives
// "/".
TEST(CommandLine, DataFolderFromTheArgumentOrTheProgramPath) {
    struct Case {
        std::vector<const char*> argv;
        const char* folder;
    } cases[] = {
        {{"/opt/demo/vantor", "/data/prod"}, "/data/prod"},
        {{"/opt/demo/vantor"}, "/opt/demo"},
        {{"vantor"}, "."},
        {{"./vantor"}, "."},
        {{"/vantor"}, "/"},
    };
    for (const Case& c : cases) {
        std::vector<char*> argv;
        for (const char* a : c.argv) argv.push_back(const_cast<char*>(a));
        parse_command_line(static_cast<int>(argv.size()), argv.data());
        EXPECT_EQ(data_folder, c.folder) << c.argv[0];
        EXPECT_EQ(arg_count, static_cast<int>(argv.size()));
    }
}

TEST(LoadFile, ReadsWholeFilesAndReportsMissingOnes) {
    LogCapture capture;
    // In debug mode errors print without calling the shutdown and fatal sinks, so capture.err
    // holds only message lines.
    cfg.debug = 1;
    char path[] = "/tmp/vantor-loadfile-XXXXXX";
    int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    // The NUL in the middle means the size must come from the file, not from the text's length.
    ASSERT_EQ(write(fd, "abc\0def", 7), 7);
    close(fd);
    long size = 0;
    char* text = loadFile(path, &size);
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(size, 7);
    // Eight bytes are compared: the seven written plus the NUL that loadFile adds after the data.
    EXPECT_EQ(memcmp(text, "abc\0def\0", 8), 0);
    free(text);
    EXPECT_EQ(file_size(path), 7);
    unlink(path);
    EXPECT_EQ(loadFile("/tmp/no/such/file"), nullptr);
    EXPECT_EQ(file_size("/tmp/no/such/file"), -1);
    // The two calls on the missing path leave two identical lines.
    EXPECT_EQ(capture.err,
              "Error: loadFile: File error: '/tmp/no/such/file'\nError: loadFile: File error: '/tmp/no/such/file'\n");
    // A folder opens but is not a file: the same message, whatever its file
    // system answers for its size (on some, a huge one).
    char here[] = "vantor-loadfile-dir-XXXXXX";
    // The template has no folder part, so mkdtemp creates the folder in the current working
    // directory.
    ASSERT_NE(mkdtemp(here), nullptr);
    for (const std::string folder : {std::string("/tmp"), std::string(here)}) {
        capture.err.clear();
        EXPECT_EQ(loadFile(folder.c_str()), nullptr);
        EXPECT_EQ(file_size(folder.c_str()), -1);
        EXPECT_EQ(capture.err, "Error: loadFile: File error: '" + folder + "'\nError: loadFile: File error: '" + folder +
                                   "'\n");
    }
    // rmdir removes only an empty folder, and nothing was written into this one.
    rmdir(here);
    cfg.debug = 0;
}
