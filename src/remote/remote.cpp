// Network slave mode. The protocol itself comes later; start-up and shut-down
// are in place so that the engine's phases run in their order.
#include "remote/remote.h"

void net_init() {}

void net_close() { log_trace("Network closed.\n"); }

void remote_event(const SDL_Event&) {}
