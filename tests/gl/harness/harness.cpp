/*
 * Builds a throwaway production folder, runs the engine binary on it in a child process and
 * collects what it leaves behind. The constructor makes a unique folder under /tmp and writes the
 * window caption into "!harness.dsq", and the writing helpers fill that folder with scripts and
 * pictures. run forks the engine with its standard output and error sent to ".stdout" and
 * ".stderr" in the folder, lets a watchdog thread kill it on timeout or frame cap, calls
 * while_running, then reaps the child and gathers the output and the sorted frame paths. The wait
 * and count helpers reread those two files, so they see output only once run has created them. X
 * windows are found and sent keys through xdotool commands run by the shell.
 */
#include "harness/harness.h"

#include <arpa/inet.h>
#include <dirent.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

#include <gtest/gtest.h>

namespace harness {

namespace {

// Creates each parent folder one prefix at a time and ignores mkdir errors such as an existing
// folder. Starting at 1 skips the root slash, and the last component is never made because it is
// the file itself: "/tmp/x/a/b.tga" makes "/tmp", "/tmp/x" and "/tmp/x/a".
void make_parents(const std::string& path) {
    for (size_t i = 1; i < path.size(); i++) {
        if (path[i] == '/') mkdir(path.substr(0, i).c_str(), 0755);
    }
}

// An unopened file yields no characters, so a missing file reads as an empty string rather than an
// error.
std::string read_all(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// Wraps the string in single quotes for the shell, and each embedded quote becomes '\'' (close,
// escaped quote, reopen): it's becomes 'it'\''s'.
std::string quote(const std::string& s) {
    std::string q = "'";
    for (char c : s) {
        if (c == '\'') q += "'\\''"; else q += c;
    }
    return q + "'";
}

}  // namespace

// Binding to port 0 makes the kernel choose an unused loopback port, which getsockname then
// reports. The socket is closed before returning, so the port is free only at that moment.
int free_port() {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t len = sizeof a;
    getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    close(fd);
    return ntohs(a.sin_port);
}

// Decodes system's status: a normal exit gives its exit code, and any other ending gives -1.
int shell(const std::string& command) {
    int status = system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// mkdtemp replaces XXXXXX with a unique suffix. On failure the test is marked failed and /tmp is
// used instead. The caption takes the last path component, so "/tmp/vantor-test-ab12CD" gives
// "Maltrove vantor-test-ab12CD".
Production::Production() {
    char tmpl[] = "/tmp/vantor-test-XXXXXX";
    const char* d = mkdtemp(tmpl);
    if (!d) ADD_FAILURE() << "cannot create a temporary folder";
    dir_ = d ? d : "/tmp";
    window_name_ = "Maltrove " + dir_.substr(dir_.rfind('/') + 1);
    write("!harness.dsq", "demo_name " + window_name_ + "\n");
}

Production::~Production() {
    // Setting VANTOR_KEEP_TEST_DIRS leaves the folder in place so its files can be inspected.
    if (getenv("VANTOR_KEEP_TEST_DIRS")) return;
    shell("rm -rf " + quote(dir_));
}

void Production::write(const std::string& rel, const std::string& text) {
    std::string p = path(rel);
    make_parents(p);
    std::ofstream out(p, std::ios::binary);
    out << text;
}

// Calls fn once per pixel in row-major order from the top-left. tga_write marks rows as stored
// from the top, so fn(0, 0) is the picture's top-left pixel.
void Production::picture(const std::string& rel, int w, int h,
                         const std::function<Rgba(int x, int y)>& fn, bool alpha) {
    Image img;
    img.width = w;
    img.height = h;
    img.pixels.resize(static_cast<size_t>(w) * h);
    for (int y = 0; y < h; y++) {
        for (int x = 0; x < w; x++) img.pixels[static_cast<size_t>(y) * w + x] = fn(x, y);
    }
    std::string p = path(rel);
    make_parents(p);
    if (!tga_write(p, img, alpha)) ADD_FAILURE() << "cannot write " << p;
}

void Production::solid(const std::string& rel, int w, int h, Rgba colour, bool alpha) {
    picture(rel, w, h, [colour](int, int) { return colour; }, alpha);
}

void Production::copy_from_source(const std::string& source_rel, const std::string& rel) {
    std::string p = path(rel);
    make_parents(p);
    // The source path is relative to VANTOR_SOURCE_DIR, while the destination is relative to this
    // production's folder.
    std::string src = std::string(VANTOR_SOURCE_DIR) + "/" + source_rel;
    if (shell("cp " + quote(src) + " " + quote(p)) != 0) ADD_FAILURE() << "cannot copy " << src;
}

// Copies the source tree's font when it is readable. Otherwise it writes a solid white 256 x 256
// picture with alpha to the same path, so the file exists either way.
void Production::font() {
    std::string src = std::string(VANTOR_SOURCE_DIR) + "/data/fonts/font.tga";
    if (access(src.c_str(), R_OK) == 0) {
        copy_from_source("data/fonts/font.tga", "data/fonts/font.tga");
    } else {
        solid("data/fonts/font.tga", 256, 256, Rgba{255, 255, 255, 255}, true);
    }
}

void Production::loading_section() {
    solid("data/loading/back.tga", 4, 4, Rgba{0, 0, 0, 255});
    solid("data/loading/front.tga", 4, 4, Rgba{0, 0, 0, 255});
    write("loading.dsq",
          "[loading]\n"
          "start 0\n"
          "end 0.001\n"
          "layer 0\n"
          "string data/loading/back.tga\n"
          "string data/loading/front.tga\n"
          "param 0 0 0 0  0.1 0.1 0.9 0.15\n"
          "param 0 0 0 0  0.1 0.1 0.9 0.15  0.001\n");
}

void Production::zip_folder(const std::string& rel, const std::string& archive_name) {
    // The cd makes the archive hold paths relative to the folder. Because the commands are chained
    // with &&, the folder is removed only if zip succeeded, and cd / leaves the folder before it
    // is deleted.
    std::string cmd = "cd " + quote(path(rel)) + " && zip -qr " + quote(path(archive_name)) + " . && cd / && rm -rf " +
                      quote(path(rel));
    if (shell(cmd) != 0) ADD_FAILURE() << "zip failed for " << rel;
}

// An index past the recorded frames and an unreadable file both fail the test and return an empty
// 0 x 0 image.
Image RunResult::frame(size_t i) const {
    Image img;
    std::string error;
    if (i >= frames.size()) {
        ADD_FAILURE() << "frame " << i << " not recorded (" << frames.size() << " frames)";
        return img;
    }
    if (!tga_read(frames[i], img, &error)) ADD_FAILURE() << error;
    return img;
}

RunResult Production::run(const RunOptions& options) const {
    RunResult result;
    std::string out_path = dir_ + "/.stdout", err_path = dir_ + "/.stderr";
    pid_t pid = fork();
    if (pid == 0) {
        // Child side: the streams are truncated, so output from an earlier run of the same
        // production never leaks into this one.
        int out = open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        int err = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(out, 1);
        dup2(err, 2);
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        // Every hook is checked for GL state it leaves behind (test builds).
        setenv("VANTOR_GL_GUARD", "1", 1);
        // putenv keeps the pointer it is given, so each entry is a strdup'd copy that is never
        // freed. Coming after the defaults, these entries can override SDL_AUDIODRIVER and
        // VANTOR_GL_GUARD.
        for (const std::string& e : options.env) putenv(const_cast<char*>(strdup(e.c_str())));
        std::vector<std::string> args{VANTOR_BIN};
        // By default the data folder is the only argument after the binary's path; a non-empty
        // options.args replaces it entirely.
        if (options.args.empty()) args.push_back(dir_); else args.insert(args.end(), options.args.begin(), options.args.end());
        std::vector<char*> argv;
        for (std::string& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        execv(VANTOR_BIN, argv.data());
        // Reached only when execv fails. _exit skips exit handlers and stdio flushing that the
        // child inherited from the test process.
        _exit(127);
    }
    // The watchdog ends the engine on the timeout or the frame cap, also while
    // the test's own while_running code waits on it. It only signals; the
    // process is reaped below.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(options.timeout_seconds);
    const std::string video_dir = dir_ + "/video";
    std::atomic<bool> done{false}, timed_out{false}, capped{false};
    std::thread watchdog([&] {
        while (!done) {
            if (std::chrono::steady_clock::now() > deadline) {
                timed_out = true;
            } else if (tga_count(video_dir) > options.max_frames) {
                capped = true;
            }
            if (timed_out || capped) {
                kill(pid, SIGKILL);
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    });
    // while_running runs on the test's thread before the child is reaped. If it blocks, only the
    // watchdog's kill can end the engine.
    if (options.while_running) options.while_running(pid);
    int status = 0;
    // waitpid is retried when a signal interrupts it, so the status is always the child's real
    // one.
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    done = true;
    // Joining before the flags are read makes timed_out and capped final.
    watchdog.join();
    result.timed_out = timed_out;
    result.frames_capped = capped;
    if (capped) ADD_FAILURE() << "the engine recorded more than " << options.max_frames << " frames and was stopped";
    // A timed-out run reports -1 even if the engine happened to exit normally, and a signal death
    // also gives -1.
    result.exit_code = !result.timed_out && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    result.out = read_all(out_path);
    result.err = read_all(err_path);
    // A hook that left GL state behind fails the test that ran it, whatever
    // the test checks.
    const size_t guard = result.err.find("GL state guard: ");
    if (guard != std::string::npos) {
        ADD_FAILURE() << result.err.substr(guard, result.err.find('\n', guard) - guard);
    }
    std::string video = dir_ + "/video";
    if (DIR* d = opendir(video.c_str())) {
        while (dirent* e = readdir(d)) {
            std::string n = e->d_name;
            // Frame paths are collected and then sorted by name, since readdir returns entries in
            // no set order.
            if (n.size() > 4 && n.substr(n.size() - 4) == ".tga") result.frames.push_back(video + "/" + n);
        }
        closedir(d);
    }
    std::sort(result.frames.begin(), result.frames.end());
    return result;
}

bool Production::wait_for_output(const std::string& text, int timeout_seconds) const {
    // The text counts as found wherever it appears as a substring of all standard output written
    // so far.
    return wait_for_output_where([&text](const std::string& out) { return out.find(text) != std::string::npos; },
                                 timeout_seconds);
}

std::string Production::output() const { return read_all(dir_ + "/.stdout"); }

bool Production::wait_for_output_where(const std::function<bool(const std::string&)>& ok,
                                       int timeout_seconds) const {
    // Rereads the whole output file every 20 ms. If the timeout is zero or negative, it returns
    // false without checking even once.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeout_seconds);
    while (std::chrono::steady_clock::now() < deadline) {
        if (ok(output())) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

int tga_count(const std::string& folder) {
    int n = 0;
    if (DIR* d = opendir(folder.c_str())) {
        while (dirent* e = readdir(d)) {
            const std::string name = e->d_name;
            // Counts names ending in ".tga", but a name that is exactly ".tga" is not counted. A
            // missing folder counts as 0.
            if (name.size() > 4 && name.compare(name.size() - 4, 4, ".tga") == 0) n++;
        }
        closedir(d);
    }
    return n;
}

int Production::error_count(const std::string& text) const {
    const std::string err = read_all(dir_ + "/.stderr");
    int n = 0;
    // Each search resumes after the previous match, so matches are counted without overlap: "aa"
    // occurs once in "aaa".
    for (size_t at = err.find(text); at != std::string::npos; at = err.find(text, at + text.size())) n++;
    return n;
}

bool Production::wait_for_error(const std::string& text, int count, int timeout_seconds) const {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeout_seconds);
    while (std::chrono::steady_clock::now() < deadline) {
        if (error_count(text) >= count) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}

// Takes the first id that xdotool prints, with its line ending stripped, and polls every 100 ms
// until the deadline.
std::string wait_for_window(const std::string& name, int timeout_seconds) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeout_seconds);
    while (std::chrono::steady_clock::now() < deadline) {
        FILE* p = popen(("xdotool search --name " + quote(name) + " 2>/dev/null").c_str(), "r");
        char buf[64] = "";
        bool got = p && fgets(buf, sizeof buf, p);
        if (p) pclose(p);
        if (got) {
            std::string id(buf);
            while (!id.empty() && (id.back() == '\n' || id.back() == '\r')) id.pop_back();
            if (!id.empty()) return id;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return "";
}

void send_key(const std::string& window, const std::string& key) {
    // --sync waits until the window is active before the key is sent. The ; separator sends the
    // key even if activation fails.
    shell("xdotool windowactivate --sync " + window + " >/dev/null 2>&1; xdotool key --window " + window + " " +
          quote(key) + " >/dev/null 2>&1");
}

}  // namespace harness
