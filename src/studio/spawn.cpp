// Starting child programs; see spawn.h.
#include "studio/spawn.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>

#include <cstring>

extern char** environ;

pid_t studio_spawn(const std::vector<std::string>& args, const SpawnFiles& files,
                   const std::vector<std::string>& env_set, std::string& error) {
    std::vector<std::string> env;
    // Each inherited entry is kept unless some env_set entry sets the same name; the env_set
    // entries are then appended. With environ holding "PATH=/bin" and env_set holding "PATH=/x",
    // only "PATH=/x" reaches the child, at the end.
    for (char** e = environ; *e; e++) {
        const std::string entry = *e;
        const std::string name = entry.substr(0, entry.find('='));
        bool replaced = false;
        // Comparing against name plus '=' keeps "PATHX=1" in env_set from replacing "PATH".
        for (const std::string& set : env_set) replaced |= set.compare(0, name.size() + 1, name + "=") == 0;
        if (!replaced) env.push_back(entry);
    }
    env.insert(env.end(), env_set.begin(), env_set.end());
    std::vector<char*> argv, envp;
    // argv and envp point into args and env, which must stay alive until posix_spawnp returns.
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    for (const std::string& e : env) envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Standard input reads from /dev/null.
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    const char* out = files.out.empty() ? "/dev/null" : files.out.c_str();
    posix_spawn_file_actions_addopen(&actions, 1, out, O_WRONLY | O_CREAT | O_APPEND, 0644);
    // Descriptor 1 is opened first, so standard error appends to the same file as output.
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    if (files.extra_fd >= 0) posix_spawn_file_actions_adddup2(&actions, files.extra_fd, 3);
    // Closing starts just above the last kept descriptor (3 with extra_fd, else 2), so every other
    // studio descriptor is closed in the child.
    posix_spawn_file_actions_addclosefrom_np(&actions, files.extra_fd >= 0 ? 4 : 3);
    // The studio blocks SIGINT and SIGTERM in its threads (one thread waits
    // for them) and ignores SIGPIPE; a child starts with neither.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t none, defaults;
    sigemptyset(&none);
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    sigaddset(&defaults, SIGINT);
    sigaddset(&defaults, SIGTERM);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    pid_t pid = -1;
    // posix_spawnp returns its error number instead of setting errno, hence strerror(result).
    const int result = posix_spawnp(&pid, argv[0], &actions, &attributes, argv.data(), envp.data());
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    if (result != 0) {
        error = strerror(result);
        return -1;
    }
    return pid;
}
