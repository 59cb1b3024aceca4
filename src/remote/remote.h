// Network slave mode: the TCP listener and the editor's text protocol.
#pragma once

#include "core/log.h"

// Starts the listener (slave mode); errors through log_error.
void net_init();
// Shuts the listener down; traces "Network closed.\n".
void net_close();
// Handles a network event taken from the event queue (main thread).
union SDL_Event;
void remote_event(const SDL_Event& event);
