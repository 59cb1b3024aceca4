// The engine the studio drives; see engine_link.h.
#include "studio/engine_link.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>

#include "client.h"
#include "remote/protocol.h"
#include "studio/production.h"
#include "studio/spawn.h"

extern char** environ;

namespace {

// Sent with every message and checked by remote_reply_parse on every reply.
const char* const TOKEN = "studio";
constexpr int POLL_MS = 50;  // between two state questions

// Binding port 0 lets the kernel choose a free loopback port. The socket is closed before
// returning, and the function returns 0 when the socket, the bind or the lookup fails, which spawn
// treats as failure.
int free_loopback_port() {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return 0;
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = 0;
    socklen_t len = sizeof a;
    int port = 0;
    if (bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
        getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) == 0) {
        port = ntohs(a.sin_port);
    }
    close(fd);
    return port;
}

// Turns the engine's play state into text: 0 means still loading; otherwise bit 4 decides, so 5
// gives "paused" and 1 gives "playing".
std::string state_name(int play_state) {
    if (play_state == 0) return "loading";
    return (play_state & 4) ? "paused" : "playing";
}

}  // namespace

EngineLink::EngineLink(const std::string& engine, const std::string& production, const std::string& log)
    : engine_(engine), production_(production), log_(log) {}

EngineLink::~EngineLink() { stop(); }

bool EngineLink::start_display(std::string& error) {
    // A non-empty DISPLAY means an X server is already there, so none is started.
    if (getenv("DISPLAY") && *getenv("DISPLAY")) return true;
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) {
        error = "cannot start a virtual display: no pipe";
        return false;
    }
    // Xvfb picks a free display number itself and writes it to fd 3.
    const std::vector<std::string> args = {"Xvfb", "-displayfd", "3", "-screen", "0", "1280x720x24", "-nolisten",
                                           "tcp"};
    // Above 3, so that giving it to the child as 3 is a real copy.
    const int write_end = fcntl(fds[1], F_DUPFD_CLOEXEC, 10);
    // Closing the original write end leaves the duplicate handed to the child as the only other
    // writer. Once the parent also closes that copy after the spawn, a read of 0 means Xvfb exited
    // or closed its end.
    close(fds[1]);
    SpawnFiles files;
    files.out = log_;
    files.extra_fd = write_end;
    display_pid_ = studio_spawn(args, files, {}, error);
    close(write_end);
    if (display_pid_ < 0) {
        close(fds[0]);
        error = "cannot start a virtual display (Xvfb): " + error;
        return false;
    }
    std::string number;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // Reads until a newline arrives, with each wait shrunk toward one shared 10-second deadline. A
    // timeout, a poll error, end of file or a read error each end the loop.
    while (number.find('\n') == std::string::npos) {
        const int left = static_cast<int>(
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count());
        pollfd p{fds[0], POLLIN, 0};
        if (left <= 0 || poll(&p, 1, left) <= 0) break;
        char c[16];
        const ssize_t n = read(fds[0], c, sizeof c);
        if (n <= 0) break;
        number.append(c, static_cast<size_t>(n));
    }
    close(fds[0]);
    // Without a complete line, the display server is terminated and reaped so that no child is
    // left behind.
    if (number.empty() || number.find('\n') == std::string::npos) {
        kill(display_pid_, SIGTERM);
        waitpid(display_pid_, nullptr, 0);
        display_pid_ = -1;
        error = "the virtual display (Xvfb) did not start";
        return false;
    }
    // Only the text before the first newline is used, so "99\n" gives ":99".
    display_ = ":" + number.substr(0, number.find('\n'));
    return true;
}

bool EngineLink::spawn(std::string& error) {
    // Each spawn gets a fresh port, so a restart does not reuse the previous engine's port.
    port_ = free_loopback_port();
    if (port_ == 0) {
        error = "no free loopback port for the engine";
        return false;
    }
    const std::vector<std::string> args = {
        engine_,
        "--set", "slave=1",
        "--set", "slave_address=127.0.0.1",
        "--set", "slave_port=" + std::to_string(port_),
        "--set", "debug=1",
        "--set", "watch=1",
        "--set", "gl_fullscreen=0",
        "--", production_};
    std::vector<std::string> env;
    // Only a display this class started is passed in; otherwise `env` stays empty.
    if (!display_.empty()) env.push_back("DISPLAY=" + display_);
    SpawnFiles files;
    files.out = log_;
    const pid_t pid = studio_spawn(args, files, env, error);
    if (pid < 0) {
        error = "cannot start the engine '" + engine_ + "': " + error;
        return false;
    }
    // Flags and state are reset before the reaper starts, so this reset can never overwrite the
    // reaper's "exited".
    exited_ = false;
    answered_ = false;
    {
        std::lock_guard<std::mutex> hold(lock_);
        state_ = EngineState();
    }
    pid_ = pid;
    // restart spawns only after exited_ is set, so a previous reaper has finished or is finishing.
    // Joining it before reassigning avoids destroying a joinable std::thread, which would call
    // std::terminate.
    if (reaper_.joinable()) reaper_.join();
    reaper_ = std::thread([this, pid] {
        int status = 0;
        // Retries waitpid only when a signal interrupted it. Once the child is reaped, the pid is
        // cleared and the state becomes "exited".
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
        pid_ = -1;
        exited_ = true;
        std::lock_guard<std::mutex> hold(lock_);
        state_.state = "exited";
    });
    return true;
}

bool EngineLink::start(std::string& error) {
    // The state thread starts only after the engine has spawned; a failure in either step returns
    // before the thread exists.
    if (!start_display(error) || !spawn(error)) return false;
    poller_ = std::thread([this] { poll_loop(); });
    return true;
}

// No process is spawned, so pid_ stays -1: stop then sends no shutdown and kills nothing, and
// restart refuses.
void EngineLink::attach(int port) {
    attached_ = true;
    port_ = port;
    poller_ = std::thread([this] { poll_loop(); });
}

bool EngineLink::restart(std::string& error) {
    if (attached_) {
        error = "the studio drives an engine it did not start (--attach)";
        return false;
    }
    if (!exited_) {
        error = "the engine is still running";
        return false;
    }
    return spawn(error);
}

// An attached engine counts as running once it has answered a ping; a spawned one counts until the
// reaper sees it exit.
bool EngineLink::running() { return attached_ ? answered_.load() : !exited_.load(); }

void EngineLink::stop() {
    // exchange makes any second call, including the one from the destructor, return at once.
    if (stopping_.exchange(true)) return;
    wake_.notify_all();
    // The state thread is joined first, so no pings go out while the engine is being ended.
    if (poller_.joinable()) poller_.join();
    const pid_t pid = pid_;
    if (pid > 0 && !attached_) {
        // A connection closed without a message ends the engine in order.
        const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        a.sin_port = htons(static_cast<uint16_t>(port_));
        if (fd >= 0) {
            connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
            close(fd);
        }
        // Waits up to 40 × 50 ms, that is 2 seconds, for the reaper to report the exit. It then
        // sends SIGTERM, waits another 2 seconds, and finally sends SIGKILL.
        for (int i = 0; i < 40 && !exited_; i++) usleep(50 * 1000);
        if (!exited_) kill(pid, SIGTERM);
        for (int i = 0; i < 40 && !exited_; i++) usleep(50 * 1000);
        if (!exited_) kill(pid, SIGKILL);
    }
    if (reaper_.joinable()) reaper_.join();
    if (display_pid_ > 0) {
        kill(display_pid_, SIGTERM);
        waitpid(display_pid_, nullptr, 0);
        display_pid_ = -1;
    }
}

EngineState EngineLink::state() {
    std::lock_guard<std::mutex> hold(lock_);
    return state_;
}

// A reply that does not parse leaves the state as it was. Checking exited_ under the lock keeps a
// late reply from replacing the reaper's "exited".
void EngineLink::note_reply(const std::string& reply) {
    RemoteReply r;
    if (!remote_reply_parse(TOKEN, reply, r)) return;
    answered_ = true;
    std::lock_guard<std::mutex> hold(lock_);
    if (exited_) return;
    state_.state = state_name(atoi(r.state.c_str()));
    state_.time = atof(r.time.c_str());
    state_.fps = atof(r.fps.c_str());
}

// Pings the engine every POLL_MS. While a spawned engine has exited, the loop skips the ping and
// only waits, so a restart is picked up without a new thread.
void EngineLink::poll_loop() {
    while (!stopping_) {
        if (!exited_) {
            std::string reply, error;
            const ExchangeResult result =
                remote_exchange("127.0.0.1", port_, remote_message(TOKEN, "command", "ping", {}), reply, error, 2000);
            if (result == ExchangeResult::Ok) {
                note_reply(reply);
            } else if (attached_ && answered_) {
                std::lock_guard<std::mutex> hold(lock_);
                state_.state = "exited";
            }
        }
        std::unique_lock<std::mutex> hold(lock_);
        // Waiting on wake_ instead of sleeping lets stop end the wait at once.
        wake_.wait_for(hold, std::chrono::milliseconds(POLL_MS), [this] { return stopping_.load(); });
    }
}

bool EngineLink::send(const std::string& kind, const std::string& verb, const std::vector<std::string>& args,
                      std::string& error) {
    // An attached engine is always tried; a spawned one must not have exited.
    if (!running() && !attached_) {
        error = "engine not running";
        return false;
    }
    std::string reply;
    const ExchangeResult result =
        remote_exchange("127.0.0.1", port_, remote_message(TOKEN, kind, verb, args), reply, error, 5000);
    if (result != ExchangeResult::Ok) return false;
    RemoteReply r;
    if (!remote_reply_parse(TOKEN, reply, r)) {
        error = "the engine's reply makes no sense: " + reply;
        return false;
    }
    // Every reply that parses refreshes the state, even one with an error status.
    note_reply(reply);
    if (r.status != "OK") {
        error = r.error;
        return false;
    }
    return true;
}

bool EngineLink::apply(const StudioSection& s, const SectionEdit& changed, const SectionEdit& before,
                       std::string& error) {
    // An id of its own that a message can carry names it; anything else goes
    // by its place.
    if (!s.shared_id && remote_field_problem(s.id).empty() && s.id.find(',') == std::string::npos) {
        bool ok = true;
        const std::string start = script_seconds_text(s.start), end = script_seconds_text(s.end);
        // Moving later: the end first, so that the start never passes it.
        const bool end_first = changed.has_start && changed.has_end && s.start >= before.end;
        // Each send still runs after an earlier one failed, because the send comes before `&& ok`;
        // `error` keeps the message of the latest failure.
        if (changed.has_end && end_first) ok = send("section", "setEndTime", {end, s.id}, error) && ok;
        if (changed.has_start) ok = send("section", "setStartTime", {start, s.id}, error) && ok;
        if (changed.has_end && !end_first) ok = send("section", "setEndTime", {end, s.id}, error) && ok;
        if (changed.has_layer) ok = send("section", "setLayer", {std::to_string(s.layer), s.id}, error) && ok;
        // The protocol only flips the flag: flipped when the new value differs.
        if (changed.has_enabled && s.enabled != before.enabled) ok = send("section", "toggle", {s.id}, error) && ok;
        return ok;
    }
    // The fallback sends one "set" message that names the section by script and line and carries
    // the changed fields as comma-joined "name value" pieces. "enabled" goes as its value, 1 or 0,
    // rather than as a flip.
    std::string changes;
    auto add = [&changes](const std::string& piece) { changes += (changes.empty() ? "" : ",") + piece; };
    if (changed.has_start) add("start " + script_seconds_text(s.start));
    if (changed.has_end) add("end " + script_seconds_text(s.end));
    if (changed.has_layer) add("layer " + std::to_string(s.layer));
    if (changed.has_enabled) add(std::string("enabled ") + (s.enabled ? "1" : "0"));
    return send("section", "set", {remote_place_text(SectionPlace{s.script, s.line}), changes}, error);
}
