// The folder watcher: inotify on every folder of the tree, a poll loop that
// wakes for events, for the batch's deadline and for stop().
#include "engine/watcher.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>

#include "core/watch_plan.h"

namespace {

// Asked for on each folder; watch_tree adds IN_ONLYDIR, so a path that is no longer a folder is
// refused instead of watched.
constexpr uint32_t FOLDER_EVENTS = IN_CLOSE_WRITE | IN_MODIFY | IN_MOVED_TO | IN_MOVED_FROM | IN_DELETE | IN_CREATE;
constexpr int TREE_DEPTH_MAX = 64;      // as script discovery: guards against folder loops
constexpr int RETRY_MS = 20;            // an announcement that could not be delivered

// A monotonic clock in milliseconds, so changing the wall clock cannot move a batch's deadline or
// a retry; batch.wait_ms, batch.due and retry_at all use this scale.
long long now_ms() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

// The entries of `folder` (links not followed): its regular files and its
// folders, as paths "folder/name".
void folder_entries(const std::string& folder, std::vector<std::string>* files, std::vector<std::string>& folders) {
    DIR* d = opendir(folder.c_str());
    // A folder that cannot be opened yields no entries and no error; callers simply skip it.
    if (!d) return;
    while (dirent* e = readdir(d)) {
        if (strcmp(e->d_name, ".") == 0 || strcmp(e->d_name, "..") == 0) continue;
        const std::string child = folder + "/" + e->d_name;
        struct stat st;
        // An entry removed between readdir and lstat is skipped.
        if (lstat(child.c_str(), &st) != 0) continue;
        // `files` may be null: watch_tree asks for the subfolders only.
        if (files && S_ISREG(st.st_mode)) files->push_back(child);
        if (S_ISDIR(st.st_mode)) folders.push_back(child);
    }
    closedir(d);
}

// The regular files below `folder`, at any depth.
void files_below(const std::string& folder, int depth, std::vector<std::string>& out) {
    // The depth counts from the folder first passed in, so a tree moved in (called with depth 1)
    // may reach the limit below its true depth.
    if (depth > TREE_DEPTH_MAX) return;
    std::vector<std::string> folders;
    folder_entries(folder, &out, folders);
    for (const std::string& f : folders) files_below(f, depth + 1, out);
}

}  // namespace

FolderWatcher::~FolderWatcher() { stop(); }

// inotify gives back the same descriptor when a folder already watched is added again, so a known
// descriptor has its path replaced instead of being listed twice.
void FolderWatcher::watch_tree(const std::string& folder, int depth) {
    if (depth > TREE_DEPTH_MAX) return;
    const int wd = inotify_add_watch(fd_, folder.c_str(), FOLDER_EVENTS | IN_ONLYDIR);
    if (wd < 0) return;
    {
        // The lock covers folders_ only, not the recursion: run() reads folders_ under the same
        // mutex on the watcher thread.
        std::lock_guard<std::mutex> lock(mutex_);
        bool known = false;
        for (auto& f : folders_) {
            if (f.first == wd) {
                f.second = folder;
                known = true;
            }
        }
        if (!known) folders_.emplace_back(wd, folder);
    }
    std::vector<std::string> children;
    folder_entries(folder, nullptr, children);
    for (const std::string& child : children) watch_tree(child, depth + 1);
}

// stop() first, so a second start releases the earlier thread and descriptors. The thread starts
// last, after the inotify descriptor, the pipe and the watches exist; zero folders means the root
// itself could not be watched.
bool FolderWatcher::start(const std::string& root, Ready ready, std::string& error) {
    stop();
    fd_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (fd_ < 0) {
        error = strerror(errno);
        return false;
    }
    if (pipe2(wake_pipe_, O_NONBLOCK | O_CLOEXEC) != 0) {
        error = strerror(errno);
        stop();
        return false;
    }
    root_ = root;
    ready_ = std::move(ready);
    watch_tree(root_, 0);
    if (folders() == 0) {
        error = "cannot watch '" + root + "'";
        stop();
        return false;
    }
    // The thread keeps `this`; the destructor's stop() joins it before the members go.
    thread_ = std::thread([this] { run(); });
    return true;
}

std::vector<std::string> FolderWatcher::take() {
    std::lock_guard<std::mutex> lock(mutex_);
    // Clearing announced_ lets run() call ready_ again for paths that arrive after this take.
    announced_ = false;
    std::vector<std::string> out;
    out.swap(waiting_);
    return out;
}

int FolderWatcher::folders() {
    std::lock_guard<std::mutex> lock(mutex_);
    return static_cast<int>(folders_.size());
}

// Also runs when nothing was started: descriptors at -1 are skipped, and both start and the
// destructor call it.
void FolderWatcher::stop() {
    if (thread_.joinable()) {
        const char c = 0;
        if (write(wake_pipe_[1], &c, 1) < 0) {
            // The pipe is full: the thread is awake already.
        }
        thread_.join();
    }
    for (int& f : wake_pipe_) {
        if (f >= 0) close(f);
        f = -1;
    }
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
    std::lock_guard<std::mutex> lock(mutex_);
    folders_.clear();
    waiting_.clear();
    announced_ = false;
}

void FolderWatcher::run() {
    WatchBatch batch;
    long long retry_at = -1;  // an announcement to try again
    alignas(inotify_event) char buffer[64 * 1024];
    for (;;) {
        // The poll timeout is the batch's deadline or a pending retry, whichever is sooner; -1
        // means neither.
        long long wait = batch.wait_ms(now_ms());
        if (retry_at >= 0) {
            const long long r = std::max(0LL, retry_at - now_ms());
            wait = wait < 0 ? r : std::min(wait, r);
        }
        pollfd fds[2] = {{fd_, POLLIN, 0}, {wake_pipe_[0], POLLIN, 0}};
        // No wait exceeds 1000 ms, so the loop looks at the clock at least once a second.
        poll(fds, 2, wait < 0 ? -1 : static_cast<int>(std::min(wait, 1000LL)));
        // Any event on the wake pipe ends the thread, including a hang-up.
        if (fds[1].revents) return;  // stop()
        if (fds[0].revents & POLLIN) {
            for (;;) {
                // The descriptor is non-blocking, so this drains every queued event and stops when
                // the read fails or returns nothing.
                const ssize_t n = read(fd_, buffer, sizeof buffer);
                if (n <= 0) break;
                // A record is the header plus `len` name bytes. A nameless record concerns a
                // watched folder itself and is skipped, as is one running past the bytes read.
                for (ssize_t at = 0; at + static_cast<ssize_t>(sizeof(inotify_event)) <= n;) {
                    const inotify_event* e = reinterpret_cast<const inotify_event*>(buffer + at);
                    at += static_cast<ssize_t>(sizeof(inotify_event) + e->len);
                    if (e->len == 0 || at > n) continue;
                    std::string folder;
                    {
                        std::lock_guard<std::mutex> lock(mutex_);
                        for (const auto& f : folders_) {
                            if (f.first == e->wd) folder = f.second;
                        }
                    }
                    // An event from a descriptor no longer in folders_ is dropped.
                    if (folder.empty()) continue;
                    const std::string path = folder + "/" + e->name;
                    if (e->mask & IN_ISDIR) {
                        // A folder made or moved in: watched from now on. The
                        // files it brings, at any depth, are saved files too.
                        if (e->mask & (IN_CREATE | IN_MOVED_TO)) {
                            watch_tree(path, 1);
                            std::vector<std::string> files;
                            files_below(path, 1, files);
                            for (const std::string& f : files) batch.add(f, now_ms());
                        }
                        // A folder moved away or deleted: the scripts that were
                        // in it are gone.
                        if (e->mask & (IN_MOVED_FROM | IN_DELETE)) batch.add(path, now_ms());
                        continue;
                    }
                    // A file created is announced by its first write or close.
                    if ((e->mask & IN_CREATE) && !(e->mask & ~IN_CREATE & FOLDER_EVENTS)) continue;
                    batch.add(path, now_ms());
                }
            }
        }
        const long long now = now_ms();
        if (batch.due(now)) {
            std::vector<std::string> paths = batch.take();
            std::lock_guard<std::mutex> lock(mutex_);
            for (std::string& p : paths) {
                const std::string key = watch_path_key(p);
                bool known = false;
                // Duplicates are compared by watch_path_key, so a path already waiting is not
                // added twice and the first arrival keeps its place.
                for (const std::string& w : waiting_) known = known || watch_path_key(w) == key;
                if (!known) waiting_.push_back(std::move(p));
            }
        }
        bool announce = false;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            // announced_ is set under the lock and ready_ is called outside it, so a take() on
            // another thread may clear the flag meanwhile.
            announce = !waiting_.empty() && !announced_ && (retry_at < 0 || now >= retry_at);
            if (announce) announced_ = true;
        }
        if (announce) {
            if (ready_()) {
                retry_at = -1;
            } else {
                std::lock_guard<std::mutex> lock(mutex_);
                announced_ = false;
                retry_at = now + RETRY_MS;
            }
        }
    }
}
