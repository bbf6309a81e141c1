// Which of the user's running main windows this one is: the first free slot, held
// with a lock on a file of the user's private folder until the window closes (or
// the process ends), so that a second window opens offset from the first
// instead of exactly on top of it.
#pragma once

#include <string>

namespace qv::app {

class WindowSlot {
public:
    // Claims the lowest free slot in folder; slot 0 when none can be had (the
    // folder is unknown or every slot is taken).
    explicit WindowSlot(const std::string& folder);
    ~WindowSlot();
    WindowSlot(const WindowSlot&) = delete;
    WindowSlot& operator=(const WindowSlot&) = delete;

    // 0 for the first window, 1 for the second one running, and so on.
    int number() const { return number_; }
    // Gives the slot up: the next window may take it.
    void Release();

private:
    int number_ = 0;
    int descriptor_ = -1;
};

// How far a window of slot number opens from where the first would: down and
// right by a title bar's height per slot.
constexpr int CascadeOffset(int slotNumber, int titleBarHeight) {
    return slotNumber * titleBarHeight;
}

}  // namespace qv::app
