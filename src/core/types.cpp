// Placeholder hooks for the loading screen and efxRepeat until they land.
#include "core/types.h"

void loading_load() {}
void loading_exec() {}
void efxrepeat_load() {}
void efxrepeat_init() {}
void efxrepeat_exec() {}
void efxrepeat_end() {}
