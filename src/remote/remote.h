// Network slave mode: the TCP listener and the editor's text protocol.
#pragma once

#include "core/log.h"
#include "remote/protocol.h"

// Starts the listener thread on cfg.slave_address and cfg.slave_port (slave
// mode); the messages act on `engine` (the engine's side of the protocol,
// which outlives the listener). A listener that cannot be opened is reported
// and the demo plays on.
void net_init(RemoteActions& engine);
// The port the listener is bound to; 0 when it is not listening.
int net_port();
// Stops the listener; traces "Network closed.\n".
void net_close();
// Handles a network event taken from the event queue (main thread).
union SDL_Event;
void remote_event(const SDL_Event& event);
