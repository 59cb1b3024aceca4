// The studio's HTTP server, its production watcher and its start-up; the API
// is described in docs/studio.md.
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <charconv>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <thread>

#include <httplib.h>
#include <nlohmann/json.hpp>

#include "studio/api_request.h"
#include "studio/engine_link.h"
#include "studio/music.h"
#include "studio/production.h"
#include "studio/spawn.h"
#include "studio/studio.h"
#include "studio/web_files.h"

using nlohmann::json;

namespace {

constexpr int WATCH_MS = 250;  // between two looks at the scripts on disk

// A float of the parser as the shortest decimal that reads back as it
// ("1.2", not 1.2000000476837158).
double tidy(double value) {
    // Narrowed to float because the parser's values are floats. to_chars without a precision
    // writes the shortest text that reads back to that float: 1.2f gives "1.2". strtod then yields
    // the double nearest 1.2. The last byte of text is kept for the terminator.
    const float f = static_cast<float>(value);
    char text[32];
    const auto r = std::to_chars(text, text + sizeof text - 1, f);
    *r.ptr = 0;
    return strtod(text, nullptr);
}

// shared_id, params and strings are not sent; the file is given relative to the production folder.
json section_json(const StudioSection& s) {
    return json{{"key", s.key},     {"type", s.type},           {"id", s.id},
                {"file", studio_relative(s.script)}, {"line", s.line},
                {"start", tidy(s.start)}, {"end", tidy(s.end)}, {"layer", s.layer},
                {"enabled", s.enabled}};
}

// 16 bytes give 32 hex digits, high half of each byte first. Any open or read failure gives an
// empty string, which run treats as fatal.
std::string random_token() {
    unsigned char bytes[16] = {};
    FILE* f = fopen("/dev/urandom", "rb");
    const bool read = f && fread(bytes, 1, sizeof bytes, f) == sizeof bytes;
    if (f) fclose(f);
    if (!read) return std::string();
    static const char hex[] = "0123456789abcdef";
    std::string token;
    for (unsigned char b : bytes) {
        token += hex[b >> 4];
        token += hex[b & 15];
    }
    return token;
}

const char* content_type(const std::string& path) {
    static const struct {
        const char* ending;
        const char* type;
    } types[] = {
        {".html", "text/html; charset=utf-8"}, {".js", "text/javascript; charset=utf-8"},
        {".mjs", "text/javascript; charset=utf-8"}, {".css", "text/css; charset=utf-8"},
        {".json", "application/json"}, {".map", "application/json"}, {".svg", "image/svg+xml"},
        {".png", "image/png"}, {".ico", "image/x-icon"}, {".woff2", "font/woff2"},
        {".txt", "text/plain; charset=utf-8"},
    };
    // Matched on the path's ending in table order; an unknown ending falls back to
    // application/octet-stream.
    for (const auto& t : types) {
        const size_t n = strlen(t.ending);
        if (path.size() >= n && path.compare(path.size() - n, n, t.ending) == 0) return t.type;
    }
    return "application/octet-stream";
}

void answer(httplib::Response& res, int status, const json& body) {
    res.status = status;
    res.set_content(body.dump(), "application/json");
}

// Every refusal body has the form {"error": message}.
void refuse(httplib::Response& res, int status, const std::string& message) {
    answer(res, status, json{{"error", message}});
}

class Studio {
public:
    // "." is the production folder, because studio_run has changed into it before constructing
    // Studio.
    explicit Studio(const StudioOptions& o)
        : options_(o), production_("."),
          engine_(o.engine, o.production, engine_log_path()) {}

    int run();

private:
    // One log file per studio process, named by its process id, in TMPDIR when it is set and
    // non-empty, else /tmp.
    static std::string engine_log_path() {
        const char* tmp = getenv("TMPDIR");
        return std::string(tmp && *tmp ? tmp : "/tmp") + "/vantor-studio-" + std::to_string(getpid()) + ".log";
    }

    void routes();
    void watch_loop();
    void start_music();
    json state_json();
    json timeline_json();
    void edit_route(const httplib::Request& req, httplib::Response& res);
    void history_route(httplib::Response& res, bool undoing);
    void command_route(httplib::Response& res, const std::vector<std::vector<std::string>>& messages);
    void open_browser(const std::string& url);

    StudioOptions options_;
    std::string token_;
    int port_ = 0;
    httplib::Server server_;
    std::mutex model_lock_;  // production_ and music_revision_
    // edit_route and history_route take it before model_lock_. It is held while the engine is
    // told, so engine messages follow the order of the file edits, while the watcher and reads
    // wait only for model_lock_.
    std::mutex edit_lock_;   // one edit (file and engine) at a time, in order
    Production production_;
    EngineLink engine_;
    MusicAnalysis music_;
    std::string music_file_;
    double music_start_ = 0;
    bool music_known_ = false;  // the analysis ended, and the revision said so
    // Added to every revision the page sees, so a page waiting on /api/state notices when the
    // music's duration and beats are ready.
    int revision_bump_ = 0;     // revisions the music added
    // The revision as /api/state shows it, kept apart so that the page's
    // polls never wait for a look at the scripts or an edit.
    std::atomic<int> shown_revision_{0};
    std::atomic<bool> stopping_{false};
    std::mutex watch_wait_;
    std::condition_variable watch_wake_;
};

// Takes no model lock: the engine state plus the atomic shown_revision_.
json Studio::state_json() {
    const EngineState s = engine_.state();
    return json{{"time", s.time}, {"state", s.state}, {"fps", s.fps}, {"revision", shown_revision_.load()}};
}

json Studio::timeline_json() {
    std::lock_guard<std::mutex> hold(model_lock_);
    json sections = json::array();
    for (const StudioSection& s : production_.sections()) sections.push_back(section_json(s));
    json music = nullptr;
    if (!music_file_.empty()) {
        music = json{{"file", music_file_}, {"start", tidy(music_start_)}, {"duration", nullptr}};
        if (music_.status() == MusicAnalysis::READY) music["duration"] = music_.duration();
        if (music_.status() == MusicAnalysis::FAILED) music["error"] = music_.error();
    }
    const float end = production_.demo_end();
    // The same sum watch_loop publishes. A demo_end of 0 or less is sent as null.
    return json{{"revision", production_.revision() + revision_bump_},
                {"demo_start", tidy(production_.demo_start())},
                {"demo_end", end > 0 ? json(tidy(end)) : json(nullptr)},
                {"sections", sections},
                {"music", music}};
}

// Uses the first sound section that names a file. Its params are, in order, the initial energy,
// the threshold and the decay; missing ones keep MusicJob's defaults. The step is one recording
// frame, 0.04 s at 25 fps.
void Studio::start_music() {
    for (const StudioSection& s : production_.sections()) {
        if (s.type != "sound" || s.strings.empty()) continue;
        MusicJob job;
        job.file = s.strings[0];
        job.start = s.start;
        if (s.params.size() > 0) job.initial_energy = s.params[0];
        if (s.params.size() > 1) job.threshold = s.params[1];
        if (s.params.size() > 2) job.decay = s.params[2];
        job.step = 1.0 / production_.record_fps();
        music_file_ = job.file;
        music_start_ = job.start;
        music_.start(job);
        return;
    }
}

void Studio::watch_loop() {
    // Every look checks the scripts read; every fourth one also walks the
    // folder for scripts that came or went (a walk opens every file).
    for (unsigned look = 1; !stopping_; look++) {
        // The walk opens files: made before taking the model, which the
        // page's requests and the edits need.
        std::vector<std::string> found;
        // At WATCH_MS = 250 this walks about once a second.
        if (look % 4 == 0) found = Production::discover();
        {
            std::lock_guard<std::mutex> hold(model_lock_);
            production_.refresh(look % 4 == 0, look % 4 == 0 ? &found : nullptr);
            const MusicAnalysis::Status m = music_.status();
            // Bumped once, when the analysis ends either way.
            if (!music_known_ && (m == MusicAnalysis::READY || m == MusicAnalysis::FAILED)) {
                music_known_ = true;
                revision_bump_++;
            }
            shown_revision_ = production_.revision() + revision_bump_;
        }
        std::unique_lock<std::mutex> hold(watch_wait_);
        // The predicate ends the wait early when run sets stopping_ and notifies.
        watch_wake_.wait_for(hold, std::chrono::milliseconds(WATCH_MS), [this] { return stopping_.load(); });
    }
}

void Studio::edit_route(const httplib::Request& req, httplib::Response& res) {
    EditRequest request;
    std::string error;
    // Parsed before any lock is taken, so a malformed body is refused without waiting for other
    // edits.
    if (!api_parse_edit(req.body, request, error)) return refuse(res, 400, error);
    std::lock_guard<std::mutex> in_order(edit_lock_);
    StudioChange change;
    {
        std::lock_guard<std::mutex> hold(model_lock_);
        const StudioRefusal refused = production_.edit(request.key, request.edit, change);
        if (refused.status) return refuse(res, refused.status, refused.message);
        // The bump is added, so the revision answered matches the one /api/state shows.
        change.revision += revision_bump_;
        shown_revision_ = change.revision;
    }
    // The file holds the edit; the engine also reads it again (watch), so a
    // message it cannot take now is no failure of the edit.
    if (engine_.running() && !engine_.apply(change.section, request.edit, change.before, error)) {
        fprintf(stderr, "Vantor Studio: the engine did not take the edit of %s: %s\n", change.section.key.c_str(),
                error.c_str());
    }
    answer(res, 200, json{{"revision", change.revision}, {"section", section_json(change.section)}});
}

void Studio::history_route(httplib::Response& res, bool undoing) {
    std::lock_guard<std::mutex> in_order(edit_lock_);
    StudioChange change;
    {
        std::lock_guard<std::mutex> hold(model_lock_);
        const StudioRefusal refused = undoing ? production_.undo(change) : production_.redo(change);
        if (refused.status) return refuse(res, refused.status, refused.message);
        change.revision += revision_bump_;
        shown_revision_ = change.revision;
    }
    std::string error;
    // An empty key means the section is gone after the replay, so there is nothing to send to the
    // engine.
    if (!change.section.key.empty() && engine_.running()) {
        // The fields that edit touched, with the values the engine had.
        if (!engine_.apply(change.section, change.before, change.before, error)) {
            fprintf(stderr, "Vantor Studio: the engine did not take the %s: %s\n", undoing ? "undo" : "redo",
                    error.c_str());
        }
    }
    answer(res, 200, json{{"revision", change.revision}});
}

void Studio::command_route(httplib::Response& res, const std::vector<std::vector<std::string>>& messages) {
    // Checked before edit_lock_, so a stopped engine is refused at once.
    if (!engine_.running()) return refuse(res, 503, "engine not running");
    std::lock_guard<std::mutex> in_order(edit_lock_);
    std::string error;
    for (const std::vector<std::string>& m : messages) {
        // Each message is kind, name, then arguments. Every call site passes at least two strings,
        // and the first refusal stops the rest.
        const std::vector<std::string> args(m.begin() + 2, m.end());
        if (!engine_.send(m[0], m[1], args, error)) return refuse(res, 502, "the engine refused: " + error);
    }
    answer(res, 200, state_json());
}

void Studio::routes() {
    // Request bodies above 1 MiB are refused.
    server_.set_payload_max_length(1 << 20);
    server_.set_pre_routing_handler([this](const httplib::Request& req, httplib::Response& res) {
        const std::string host = req.get_header_value("Host");
        // Every request, page files included, must name an allowed host for port_.
        if (!api_host_allowed(host, port_)) {
            refuse(res, 403, "bad host '" + host + "': use http://127.0.0.1:" + std::to_string(port_) + "/");
            return httplib::Server::HandlerResponse::Handled;
        }
        if (req.path.compare(0, 5, "/api/") == 0 || req.path == "/api") {
            // The token comes from the header, else from the ?token= query, as in the printed URL.
            // Only /api paths need it.
            std::string given = req.get_header_value("X-Vantor-Token");
            if (given.empty()) given = req.get_param_value("token");
            if (!api_token_matches(given, token_)) {
                refuse(res, 403, "bad token");
                return httplib::Server::HandlerResponse::Handled;
            }
        }
        return httplib::Server::HandlerResponse::Unhandled;
    });
    server_.set_error_handler([](const httplib::Request& req, httplib::Response& res) {
        // Fills the body only when empty, so a refusal written by a handler keeps its own message.
        if (res.body.empty()) {
            refuse(res, res.status,
                   res.status == 404   ? "nothing at " + req.path
                   : res.status == 400 ? "bad request (a POST needs a Content-Length, 0 for no body)"
                                       : "request refused");
        }
    });
    server_.set_exception_handler([](const httplib::Request&, httplib::Response& res, std::exception_ptr) {
        refuse(res, 500, "internal error");
    });

    server_.Get("/api/timeline", [this](const httplib::Request&, httplib::Response& res) {
        answer(res, 200, timeline_json());
    });
    server_.Get("/api/state", [this](const httplib::Request&, httplib::Response& res) {
        answer(res, 200, state_json());
    });
    auto music_ready = [this](httplib::Response& res) {
        // music_file_ is set only by start_music, which run calls before the server listens.
        if (music_file_.empty()) {
            refuse(res, 404, "no music");
            return false;
        }
        switch (music_.status()) {
            case MusicAnalysis::READY: return true;
            case MusicAnalysis::FAILED: refuse(res, 500, music_.error()); return false;
            // NONE and COMPUTING both answer 503.
            default: refuse(res, 503, "computing"); return false;
        }
    };
    server_.Get("/api/beats", [this, music_ready](const httplib::Request&, httplib::Response& res) {
        if (!music_ready(res)) return;
        json beats = json::array();
        for (double b : music_.beats()) beats.push_back(tidy(b));
        answer(res, 200, json{{"beats", beats}});
    });
    server_.Get("/api/waveform", [this, music_ready](const httplib::Request& req, httplib::Response& res) {
        int points = 0;
        std::string error;
        // Parsed before the music check, so a bad points value is 400 even while computing.
        if (!api_parse_points(req.get_param_value("points"), points, error)) return refuse(res, 400, error);
        if (!music_ready(res)) return;
        json peaks = json::array();
        // Each bucket is sent as [lowest, highest].
        for (const auto& p : music_.peaks(points)) peaks.push_back(json::array({p.first, p.second}));
        answer(res, 200, json{{"duration", music_.duration()}, {"peaks", peaks}});
    });
    server_.Post("/api/edit", [this](const httplib::Request& req, httplib::Response& res) { edit_route(req, res); });
    server_.Post("/api/undo", [this](const httplib::Request&, httplib::Response& res) { history_route(res, true); });
    server_.Post("/api/redo", [this](const httplib::Request&, httplib::Response& res) { history_route(res, false); });
    server_.Post("/api/play", [this](const httplib::Request&, httplib::Response& res) {
        command_route(res, {{"command", "play"}});
    });
    server_.Post("/api/pause", [this](const httplib::Request&, httplib::Response& res) {
        command_route(res, {{"command", "pause"}});
    });
    server_.Post("/api/restart", [this](const httplib::Request&, httplib::Response& res) {
        command_route(res, {{"command", "restart"}});
    });
    server_.Post("/api/seek", [this](const httplib::Request& req, httplib::Response& res) {
        double seconds = 0;
        std::string error;
        if (!api_parse_seek(req.body, seconds, error)) return refuse(res, 400, error);
        const std::string time = script_seconds_text(seconds);
        // A time set while playing rebuilds nothing: sections already past
        // would not start again. Paused, every frame rebuilds; playing is
        // resumed afterwards, which rebuilds.
        if (engine_.state().state == "playing") {
            // Pause, time, play, sent as one command_route call so they run in order under
            // edit_lock_.
            command_route(res, {{"command", "pause"}, {"command", "currentTime", time}, {"command", "play"}});
        } else {
            command_route(res, {{"command", "currentTime", time}});
        }
    });
    server_.Post("/api/engine/restart", [this](const httplib::Request&, httplib::Response& res) {
        std::string error;
        if (!engine_.restart(error)) return refuse(res, 409, error);
        answer(res, 200, state_json());
    });

    // The page: built into the program.
    server_.Get(R"(/(.*))", [](const httplib::Request& req, httplib::Response& res) {
        // The path after the first '/'; an empty one serves index.html.
        std::string path = req.matches[1];
        if (path.empty()) path = "index.html";
        for (int i = 0; i < studio_web_file_count; i++) {
            const WebFile& f = studio_web_files[i];
            if (path == f.path) {
                res.set_content(reinterpret_cast<const char*>(f.data), f.size, content_type(path));
                res.set_header("Cache-Control", "no-cache");
                return;
            }
        }
        refuse(res, 404, "nothing at /" + path);
    });
}

void Studio::open_browser(const std::string& url) {
    const char* display = getenv("DISPLAY");
    // Only when asked for and when DISPLAY is set and non-empty.
    if (!options_.open_browser || !display || !*display) return;
    std::string error;
    const pid_t pid = studio_spawn({"xdg-open", url}, SpawnFiles(), {}, error);
    if (pid < 0) {
        fprintf(stderr, "Vantor Studio: cannot open a browser (%s); open the address above\n", error.c_str());
        return;
    }
    // A detached thread reaps xdg-open, so it does not stay a zombie.
    std::thread([pid] { waitpid(pid, nullptr, 0); }).detach();
}

// Token, scripts and music come first, then the routes and the port, then the engine, the watcher,
// the printed address and the signal thread. listen_after_bind blocks until a signal stops the
// server.
int Studio::run() {
    token_ = random_token();
    if (token_.empty()) {
        fprintf(stderr, "vantor-studio: cannot read /dev/urandom for a token\n");
        return 1;
    }
    production_.load();
    shown_revision_ = production_.revision();
    start_music();

    // Only this program's socket on the port: no SO_REUSEPORT, which would let
    // a second server share it; not inherited by the engine.
    server_.set_socket_options([](socket_t sock) {
        // SO_REUSEADDR lets the bind succeed while old connections on the port linger in
        // TIME_WAIT; FD_CLOEXEC keeps the socket out of the spawned engine.
        int yes = 1;
        setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
        fcntl(sock, F_SETFD, FD_CLOEXEC);
    });
    routes();
    bool bound = false;
    // Up to 100 ports from the one asked for, never past 65535. port_ keeps the one bound, which
    // the Host check uses.
    for (int p = options_.port; p < options_.port + 100 && p <= 65535; p++) {
        port_ = p;
        if (server_.bind_to_port("127.0.0.1", p)) {
            bound = true;
            break;
        }
    }
    if (!bound) {
        fprintf(stderr, "vantor-studio: no free port from %d to %d on 127.0.0.1\n", options_.port,
                options_.port + 99);
        return 1;
    }

    std::string error;
    if (options_.attach_port > 0) {
        // With an attach port the studio talks to an engine already running instead of starting
        // one.
        engine_.attach(options_.attach_port);
    } else if (!engine_.start(error)) {
        fprintf(stderr, "vantor-studio: %s\n", error.c_str());
        return 1;
    }
    std::thread watcher([this] { watch_loop(); });

    const std::string url = "http://127.0.0.1:" + std::to_string(port_) + "/?token=" + token_;
    printf("Vantor Studio: %s\n", url.c_str());
    fflush(stdout);
    open_browser(url);

    // SIGINT and SIGTERM end the server; the other threads never see them.
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    // studio_run blocked these signals before any thread existed, so sigwait in this thread is the
    // only place they arrive. server_.stop makes listen_after_bind return.
    std::thread stopper([this, signals] {
        int sig = 0;
        sigwait(&signals, &sig);
        server_.stop();
    });
    stopper.detach();

    server_.listen_after_bind();
    // After the server returns, the watcher is woken and joined before the engine is stopped.
    stopping_ = true;
    watch_wake_.notify_all();
    watcher.join();
    engine_.stop();
    return 0;
}

}  // namespace

int studio_run(const StudioOptions& options) {
    // Blocked in every thread; one waits for them (Studio::run).
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    // Blocked before any thread is created, so every thread inherits the mask.
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
    // A write to a closed socket or pipe then fails with an error instead of ending the studio.
    signal(SIGPIPE, SIG_IGN);
    // Production(".") and the script walk rely on the production folder being the current folder.
    if (chdir(options.production.c_str()) != 0) {
        fprintf(stderr, "vantor-studio: production folder not found: '%s'\n", options.production.c_str());
        return 1;
    }
    Studio studio(options);
    return studio.run();
}
