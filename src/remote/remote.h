// Network slave mode: the TCP listener and the editor's text protocol.
#pragma once

#include "core/core.h"

// Starts the listener thread on cfg.slave_address and cfg.slave_port (slave
// mode). A listener that cannot be opened is reported and the demo plays on.
void net_init();
// The port the listener is bound to; 0 when it is not listening.
int net_port();
// Stops the listener; traces "Network closed.\n".
void net_close();
// Handles a network event taken from the event queue (main thread).
union SDL_Event;
void remote_event(const SDL_Event& event);
