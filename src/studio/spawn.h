// Starting the programs the studio runs (the engine, a virtual display, the
// browser) with none of the studio's own descriptors: its listening socket
// must not outlive it in a child.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

struct SpawnFiles {
    std::string out;    // standard output and error appended here ("" : /dev/null)
    int extra_fd = -1;  // given to the child as descriptor 3 (-1: none)
};

// Runs args[0] (looked up in PATH when it has no '/') with `env_set`
// ("NAME=VALUE" entries replacing or adding to the studio's environment).
// Returns the child's pid, or -1 with `error`.
pid_t studio_spawn(const std::vector<std::string>& args, const SpawnFiles& files,
                   const std::vector<std::string>& env_set, std::string& error);
