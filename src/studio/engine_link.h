// The engine the studio drives: started on the production in slave mode on a
// free loopback port (under a virtual display when there is none), watched
// while it runs, asked for its state several times a second, and sent the
// edits. `--attach` drives one that is already running instead.
#pragma once

#include <sys/types.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "studio/script_edit.h"

struct StudioSection;

struct EngineState {
    std::string state = "starting";  // starting, loading, playing, paused, exited
    double time = 0;                 // demo time, seconds
    double fps = 0;
};

class EngineLink {
public:
    // `engine`: the vantor program; `production`: the folder it plays;
    // `log`: where its output goes.
    EngineLink(const std::string& engine, const std::string& production, const std::string& log);
    ~EngineLink();

    // Starts the engine (and a virtual display when DISPLAY is not set) and
    // the thread that asks for its state. False with `error` when it cannot.
    bool start(std::string& error);
    // Drives the engine listening on `port` of 127.0.0.1 instead.
    void attach(int port);
    // Starts the engine again after it exited; false with `error` while it
    // still runs, when attached, or when it cannot start.
    bool restart(std::string& error);
    // Ends the engine (the protocol's way: a connection closed without a
    // message), then the virtual display.
    void stop();

    EngineState state();
    bool running();
    int port() const { return port_; }

    // Sends one message; false with `error` when the engine did not answer
    // "OK". The state is refreshed from the reply.
    bool send(const std::string& kind, const std::string& verb, const std::vector<std::string>& args,
              std::string& error);
    // The section's new values, as the protocol can carry them: by id when
    // its id is its own, else by its script and header line, all at once.
    // `before` holds the values the engine had, so that a move later sets the
    // end first and a duration never goes negative on the way.
    bool apply(const StudioSection& section, const SectionEdit& changed, const SectionEdit& before,
               std::string& error);

private:
    bool spawn(std::string& error);
    bool start_display(std::string& error);
    void poll_loop();
    void note_reply(const std::string& reply);

    std::string engine_, production_, log_;
    std::string display_;
    pid_t display_pid_ = -1;
    std::atomic<pid_t> pid_{-1};
    std::atomic<int> port_{0};  // read by the state thread, set again by a restart
    bool attached_ = false;
    std::thread reaper_, poller_;
    std::atomic<bool> stopping_{false};
    std::atomic<bool> exited_{false};
    std::atomic<bool> answered_{false};
    std::mutex lock_;  // state_
    std::condition_variable wake_;
    EngineState state_;
};
