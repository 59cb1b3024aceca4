// Section types that live in the core: the loading screen and efxRepeat.
#pragma once

void loading_load();
void loading_exec();
void efxrepeat_load();
void efxrepeat_init();
void efxrepeat_exec();
void efxrepeat_end();
