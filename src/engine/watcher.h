// The folder watcher of `watch 1`: a thread that follows every folder below
// the data folder with inotify and hands on the paths of files saved,
// created, deleted or renamed there, a burst of saves coalesced into one
// batch (WatchBatch). Folders are watched, not files, so a file an editor
// replaces by renaming a new one over it is seen; an archive is a file like
// any other. No SDL, no GL: the engine turns `ready` into an event.
#pragma once

#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class FolderWatcher {
public:
    // Called on the watcher thread when a batch is waiting and none was
    // announced since the last take(); returns false when the announcement
    // could not be delivered (it is tried again a little later).
    using Ready = std::function<bool()>;

    FolderWatcher() = default;
    ~FolderWatcher();
    FolderWatcher(const FolderWatcher&) = delete;
    FolderWatcher& operator=(const FolderWatcher&) = delete;

    // Watches `root` and every folder below it (new ones as they appear) and
    // starts the thread. False with `error` set when inotify or the thread
    // cannot be had.
    bool start(const std::string& root, Ready ready, std::string& error);
    // The paths waiting ("root/sub/name"), in the order first saved, each once;
    // any thread.
    std::vector<std::string> take();
    // Folders watched now.
    int folders();
    void stop();

private:
    void run();
    void watch_tree(const std::string& folder, int depth);

    int fd_ = -1;
    int wake_pipe_[2] = {-1, -1};
    std::string root_;
    Ready ready_;
    std::thread thread_;
    std::mutex mutex_;
    std::vector<std::pair<int, std::string>> folders_;  // watch descriptor, folder path; guarded by mutex_
    std::vector<std::string> waiting_;  // batches handed on, not yet taken; guarded by mutex_
    bool announced_ = false;            // guarded by mutex_
};
