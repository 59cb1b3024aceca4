// Headless harness for whole-engine tests: writes a small production into a
// temporary folder, runs build/vantor on it (under the display of the
// surrounding xvfb-run, with SDL's dummy audio driver unless told otherwise)
// and hands back the exit code, both output streams and the recorded frames.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace harness {

struct Rgba {
    uint8_t r = 0, g = 0, b = 0, a = 255;
    bool operator==(const Rgba& o) const { return r == o.r && g == o.g && b == o.b && a == o.a; }
};

// A decoded picture, rows from the top.
struct Image {
    int width = 0, height = 0;
    std::vector<Rgba> pixels;
    Rgba at(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x]; }
};

const Rgba BLACK{0, 0, 0, 255};
const Rgba RED{255, 0, 0, 255};
const Rgba GREEN{0, 255, 0, 255};
const Rgba BLUE{0, 0, 255, 255};
const Rgba WHITE{255, 255, 255, 255};

// Reads an uncompressed or run-length TGA of 24 or 32 bits. False (with
// `error` set) when the file is missing or malformed.
bool tga_read(const std::string& path, Image& out, std::string* error = nullptr);
// Writes a picture as an uncompressed TGA (32 bits when `alpha`, else 24).
bool tga_write(const std::string& path, const Image& image, bool alpha);

// The pixel at (x, y) (from the top) is within `tolerance` of `want` in red,
// green and blue: pictures may be uploaded compressed and are filtered.
::testing::AssertionResult near(const Image& img, int x, int y, Rgba want, int tolerance = 24);

struct RunOptions {
    std::vector<std::string> env;         // extra NAME=VALUE entries
    std::vector<std::string> args;        // replaces the data folder argument when not empty
    int timeout_seconds = 120;            // the engine is killed after this (also while while_running runs)
    // The engine is killed once it has recorded more frames than this: a run
    // that never ends (a debug-mode demo left paused, a lost key) cannot fill
    // the disk. The test fails then.
    int max_frames = 500;
    // Runs in the test while the engine runs (for example to send keys); the
    // engine's pid is passed.
    std::function<void(pid_t)> while_running;
};

struct RunResult {
    int exit_code = -1;     // -1: killed by a signal or the timeout
    bool timed_out = false;
    bool frames_capped = false;  // killed for recording more than max_frames
    std::string out, err;   // standard output and error
    std::vector<std::string> frames;  // recorded frame paths, in order
    Image frame(size_t i) const;      // decoded; fails the test when unreadable
};

class Production {
public:
    Production();
    ~Production();
    Production(const Production&) = delete;
    Production& operator=(const Production&) = delete;

    const std::string& dir() const { return dir_; }
    // The window caption of this production's engine: "Maltrove" (the default
    // name) followed by the temporary folder's name, so that a test never
    // finds the window of another run. Written by the constructor into
    // "!harness.dsq", which is read first: a demo_name of the test wins.
    const std::string& window_name() const { return window_name_; }
    std::string path(const std::string& rel) const { return dir_ + "/" + rel; }

    // Writes a text file (creating folders).
    void write(const std::string& rel, const std::string& text);
    // Writes a picture as TGA.
    void picture(const std::string& rel, int w, int h, const std::function<Rgba(int x, int y)>& fn,
                 bool alpha = false);
    void solid(const std::string& rel, int w, int h, Rgba colour, bool alpha = false);
    // Copies a file from the source tree (for example the shipped font).
    void copy_from_source(const std::string& source_rel, const std::string& rel);
    // Writes the loading section every production needs: two black pictures,
    // no visible bar, running from 0 to 0.001 s.
    void loading_section();
    // Writes the shipped overlay font into data/fonts/font.tga.
    void font();
    // Packs a folder of the production into a zip archive next to it and
    // removes the folder (so the archive stands in for it).
    void zip_folder(const std::string& rel, const std::string& archive_name);

    RunResult run(const RunOptions& options = {}) const;
    // While run() is going (from RunOptions::while_running): waits until the
    // engine's standard output contains `text`; false after the timeout.
    bool wait_for_output(const std::string& text, int timeout_seconds = 30) const;
    // The engine's standard output so far (from RunOptions::while_running).
    std::string output() const;
    // Waits until `ok` holds for the standard output so far; false after the
    // timeout. Tests wait on what the engine prints, never on the clock.
    bool wait_for_output_where(const std::function<bool(const std::string&)>& ok, int timeout_seconds = 60) const;
    // While run() is going: how often `text` occurs in the engine's standard
    // error so far, and a wait until it occurs `count` times.
    int error_count(const std::string& text) const;
    bool wait_for_error(const std::string& text, int count = 1, int timeout_seconds = 30) const;

private:
    std::string dir_;
    std::string window_name_;
};

// Frames recorded so far in a folder (0 while it does not exist).
int tga_count(const std::string& folder);

// A loopback TCP port nothing listens on right now.
int free_port();

// Runs a shell command; returns its exit status.
int shell(const std::string& command);
// Polls until a window whose name contains `name` exists, then returns its id
// ("" after the timeout).
std::string wait_for_window(const std::string& name, int timeout_seconds = 30);
// Sends a key (xdotool key names) to a window.
void send_key(const std::string& window, const std::string& key);

}  // namespace harness
