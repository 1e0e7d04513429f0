#pragma once

#include <functional>
#include <memory>

namespace sashwright {

// A watch set up by FileWatcher. Invalidating it guarantees the action will not run again;
// invalidating twice is harmless.
class FileWatch {
public:
    virtual ~FileWatch() = default;
    virtual void invalidate() = 0;
    virtual bool isValid() const = 0;
};

// Readiness of file descriptors, reported on the main thread's run loop.
class FileWatcher {
public:
    virtual ~FileWatcher() = default;

    // Calls `onReadable` on the main thread whenever `fd` has data to read (or reached end
    // of file), until the watch is invalidated. The caller keeps `fd` open meanwhile and
    // reads it in the action; a watch whose fd stays readable fires again.
    virtual std::shared_ptr<FileWatch> watchReadable(int fd, std::function<void()> onReadable) = 0;

    // Like watchReadable, for a descriptor read through a library that reads ahead (xcb reads
    // events while it waits for a reply and keeps them): what sits in the library's buffer no
    // longer shows on the descriptor. Before the run loop waits, `hasBuffered` is asked on the
    // main thread; when it says yes, `onReadable` runs soon, as for a readable descriptor.
    // `hasBuffered` must not block and must answer false once `onReadable` has taken everything.
    virtual std::shared_ptr<FileWatch> watchReadableBuffered(int fd, std::function<void()> onReadable,
                                                             std::function<bool()> hasBuffered) = 0;

    // Calls `onWritable` on the main thread whenever a write to `fd` would not block (or the
    // peer went away), until the watch is invalidated. For writers that must not wait.
    virtual std::shared_ptr<FileWatch> watchWritable(int fd, std::function<void()> onWritable) = 0;
};

} // namespace sashwright
