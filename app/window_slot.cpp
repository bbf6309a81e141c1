#include "app/window_slot.h"

#include <fcntl.h>
#include <unistd.h>

namespace qv::app {

namespace {

constexpr int SlotCount = 16;

// An exclusive lock on the whole file, held by this open file: another open of
// the same file, in this process or another, cannot have it.
bool LockFile(int descriptor) {
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    return ::fcntl(descriptor, F_OFD_SETLK, &lock) == 0;
}

}  // namespace

WindowSlot::WindowSlot(const std::string& folder) {
    if (folder.empty())
        return;
    for (int slot = 0; slot < SlotCount; ++slot) {
        const std::string path = folder + "/window-" + std::to_string(slot) + ".lock";
        const int descriptor =
            ::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (descriptor < 0)
            return;
        if (LockFile(descriptor)) {
            number_ = slot;
            descriptor_ = descriptor;
            return;
        }
        ::close(descriptor);
    }
}

WindowSlot::~WindowSlot() {
    Release();
}

void WindowSlot::Release() {
    if (descriptor_ >= 0)
        ::close(descriptor_);
    descriptor_ = -1;
}

}  // namespace qv::app
