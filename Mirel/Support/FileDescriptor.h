#pragma once

namespace mirel::support {

// Owns one open file descriptor and closes it on destruction (errors of that close are ignored;
// call `closeChecked` where a close error matters).
class FileDescriptor {
public:
    FileDescriptor() = default;
    explicit FileDescriptor(int descriptor) noexcept : descriptor_(descriptor) {}
    ~FileDescriptor();
    FileDescriptor(FileDescriptor&& other) noexcept;
    FileDescriptor& operator=(FileDescriptor&& other) noexcept;
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;

    int get() const noexcept { return descriptor_; }
    bool isOpen() const noexcept { return descriptor_ >= 0; }
    explicit operator bool() const noexcept { return isOpen(); }

    // Gives up ownership without closing.
    int release() noexcept;
    void reset(int descriptor = -1) noexcept;
    // Closes now and returns 0, or the errno of a failing close (the descriptor is gone either
    // way, as close is never retried on Linux).
    int closeChecked() noexcept;

private:
    int descriptor_ = -1;
};

}  // namespace mirel::support
