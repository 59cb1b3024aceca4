// Network slave mode: the listener thread's events reach the main thread as
// SDL user events, taken from the queue between frames and between loading
// steps, and every message is run there: at most one between two frames, and
// while loading only those that change nothing.
#include "remote/remote.h"

#include <SDL2/SDL.h>

#include <cstdio>
#include <cstdlib>

#include "core/config.h"
#include "remote/listener.h"
#include "remote/protocol.h"

namespace {

Listener* listener = nullptr;
RemoteActions* engine = nullptr;  // what the messages act on
Uint32 net_event_type = static_cast<Uint32>(-1);

constexpr int LOADING_RETRY_MS = 10;  // a change waiting for the loader asks again this often
constexpr int FRAME_RETRY_MS = 1;     // a message waiting for the next frame
bool served = false;                  // a message was run since loading ended
unsigned served_frame = 0;            // frame_count when it was

// Runs on the listener thread: the event travels in a user event, which owns it.
bool post_event(const NetEvent& e) {
    SDL_Event event{};
    event.type = net_event_type;
    event.user.code = static_cast<Sint32>(e.kind);
    event.user.data1 = new NetEvent(e);
    if (SDL_PushEvent(&event) != 1) {
        delete static_cast<NetEvent*>(event.user.data1);
        return false;
    }
    return true;
}


[[noreturn]] void start_failed(const char* error) {
    printf("Failed to initialize SDL error=%s\n", error);
    fflush(stdout);
    exit(1);
}

void answer(const NetEvent& e) {
    std::string reply = e.too_long ? remote_too_long_reply(e.text, engine->status()) : remote_command(e.text, *engine);
    if (listener) listener->reply(e.connection, e.serial, std::move(reply));
}

}  // namespace

void net_init(RemoteActions& actions) {
    engine = &actions;
    served = false;
    if (!SDL_WasInit(SDL_INIT_EVENTS) && SDL_InitSubSystem(SDL_INIT_EVENTS) != 0) start_failed(SDL_GetError());
    if (net_event_type == static_cast<Uint32>(-1)) net_event_type = SDL_RegisterEvents(1);
    if (net_event_type == static_cast<Uint32>(-1)) start_failed(SDL_GetError());

    listener = new Listener();
    std::string listen_error, start_error;
    const bool listening = listener->open(cfg.slave_address, cfg.slave_port, listen_error);
    if (!listener->start(post_event, start_error)) start_failed(start_error.c_str());
    log_trace("Net2: SDLNet has been inited successfully");
    if (!listening) {
        // Never silent: an editor would otherwise wait for an engine that cannot hear it.
        if (cfg.debug) {
            log_warning("Net2: cannot listen on %s:%d: %s", cfg.slave_address.c_str(), cfg.slave_port,
                        listen_error.c_str());
        } else {
            fprintf(stderr, "Net2: cannot listen on %s:%d: %s\n", cfg.slave_address.c_str(), cfg.slave_port,
                    listen_error.c_str());
            fflush(stderr);
        }
    }
}

int net_port() { return listener && listener->listening() ? listener->port() : 0; }

void net_close() {
    log_trace("Network closed.\n");
    if (listener) {
        listener->stop();
        delete listener;
        listener = nullptr;
    }
    // Events still queued own their messages.
    if (net_event_type != static_cast<Uint32>(-1) && SDL_WasInit(SDL_INIT_EVENTS)) {
        SDL_Event events[64];
        int n;
        while ((n = SDL_PeepEvents(events, 64, SDL_GETEVENT, net_event_type, net_event_type)) > 0) {
            for (int i = 0; i < n; i++) delete static_cast<NetEvent*>(events[i].user.data1);
        }
    }
}

void remote_event(const SDL_Event& event) {
    if (event.type != net_event_type || !event.user.data1) {
        log_trace("Net2: Unknown Network Event");
        return;
    }
    NetEvent* e = static_cast<NetEvent*>(event.user.data1);
    switch (e->kind) {
        case NetEventKind::Error:
            log_trace("Net2: Error: %s(%d)\n", e->text.c_str(), e->connection);
            break;
        case NetEventKind::SendFailed:
            log_trace("Net2: NET2_TCPSend: %s", e->text.c_str());
            break;
        case NetEventKind::Close:
            // The editor's way to stop the engine: through the orderly shutdown.
            quit_requested = true;
            break;
        case NetEventKind::Receive:
            if (!listener || !engine) break;
            if (play_state == PLAY_LOADING) {
                // The loader walks the section lists: changes wait until it is done.
                if (!e->too_long && remote_message_changes_engine(e->text)) {
                    listener->defer(e->connection, e->serial, LOADING_RETRY_MS);
                    break;
                }
            } else if (served && frame_count == served_frame) {
                // One message between two frames: this one waits for the next frame.
                listener->defer(e->connection, e->serial, FRAME_RETRY_MS);
                break;
            }
            answer(*e);
            served = play_state != PLAY_LOADING;
            served_frame = frame_count;
            break;
    }
    delete e;
}
