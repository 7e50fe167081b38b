// The one owner of one handle, of any kind: a Win32 handle, a POSIX file descriptor. The kind
// says what an empty handle is and how one is closed. Used on whichever thread holds the owner.
#pragma once

#include <utility>

// Owns one handle and closes it once: in reset, in close, or in the destructor. Not copyable,
// movable. Kind provides `using Handle`, `static Handle Empty()` and `static bool Close(Handle)`.
template <typename Kind>
class UniqueHandle {
  public:
    using Handle = typename Kind::Handle;

    UniqueHandle() noexcept = default;
    explicit UniqueHandle(Handle handle) noexcept : handle(handle) {}
    UniqueHandle(UniqueHandle&& other) noexcept : handle(other.release()) {}
    UniqueHandle& operator=(UniqueHandle&& other) noexcept {
        reset(other.release());
        return *this;
    }
    UniqueHandle(const UniqueHandle&) = delete;
    UniqueHandle& operator=(const UniqueHandle&) = delete;
    ~UniqueHandle() { reset(); }

    bool valid() const noexcept { return handle != Kind::Empty(); }
    Handle get() const noexcept { return handle; }
    // Hands the handle over without closing it; the owner is empty then.
    [[nodiscard]] Handle release() noexcept { return std::exchange(handle, Kind::Empty()); }
    // Closes the handle held, if any (a failure cannot be reported from here), and takes other.
    void reset(Handle other = Kind::Empty()) noexcept {
        if (valid()) {
            (void)Kind::Close(handle);
        }
        handle = other;
    }
    // Closes the handle now: false when there was none or closing failed. It is gone either way.
    [[nodiscard]] bool close() noexcept { return valid() && Kind::Close(release()); }

  private:
    Handle handle = Kind::Empty();
};
