#include "platform/file_calls.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cstdio>

#include "platform/stop_signals.h"

namespace qv::sys {

namespace {

#ifdef QV_FAULT_INJECTION
struct FaultPlan {
    std::array<int, FaultKindCount> calls{};
    FaultKind kind = FaultKind::Open;
    int nth = 0;  // 0: nothing fails
    int count = 1;
    int error = EIO;
};

FaultPlan plan;

// Counts the call; true (with errno set) when this is the call that must fail.
bool Fails(FaultKind kind) {
    const int count = ++plan.calls[static_cast<int>(kind)];
    if (plan.nth == 0 || kind != plan.kind || count < plan.nth || count >= plan.nth + plan.count)
        return false;
    errno = plan.error;
    return true;
}
#else
constexpr bool Fails(FaultKind) {
    return false;
}
#endif

}  // namespace

int Open(const char* path, int flags, mode_t mode) {
    if (Fails(FaultKind::Open))
        return -1;
    int descriptor;
    // An open that waits (a fifo's other end) gives up when a stop was asked for.
    do {
        descriptor = ::open(path, flags, mode);
    } while (descriptor < 0 && errno == EINTR && !StopRequested());
    return descriptor;
}

ssize_t Pread(int descriptor, void* buffer, size_t count, off_t offset) {
    return Fails(FaultKind::Read) ? -1 : ::pread(descriptor, buffer, count, offset);
}

ssize_t Read(int descriptor, void* buffer, size_t count) {
    return Fails(FaultKind::Read) ? -1 : ::read(descriptor, buffer, count);
}

ssize_t Pwrite(int descriptor, const void* buffer, size_t count, off_t offset) {
    return Fails(FaultKind::Write) ? -1 : ::pwrite(descriptor, buffer, count, offset);
}

ssize_t Write(int descriptor, const void* buffer, size_t count) {
    return Fails(FaultKind::Write) ? -1 : ::write(descriptor, buffer, count);
}

int Fsync(int descriptor) {
    return Fails(FaultKind::Flush) ? -1 : ::fsync(descriptor);
}

int Fdatasync(int descriptor) {
    return Fails(FaultKind::Flush) ? -1 : ::fdatasync(descriptor);
}

int64_t Size(int descriptor) {
    struct stat info {};
    return ::fstat(descriptor, &info) == 0 ? static_cast<int64_t>(info.st_size) : -1;
}

int64_t FreshSize(int descriptor) {
    struct statx info {};
    if (::statx(descriptor, "", AT_EMPTY_PATH | AT_STATX_FORCE_SYNC, STATX_SIZE, &info) != 0)
        return -1;
    return static_cast<int64_t>(info.stx_size);
}

int Rename(const char* from, const char* to) {
    return Fails(FaultKind::Rename) ? -1 : std::rename(from, to);
}

#ifdef QV_FAULT_INJECTION
void InjectFault(FaultKind kind, int nth, int error, int count) {
    plan = FaultPlan();
    plan.kind = kind;
    plan.nth = nth;
    plan.count = count;
    plan.error = error;
}

void ClearFaults() {
    plan = FaultPlan();
}

int CallCount(FaultKind kind) {
    return plan.calls[static_cast<int>(kind)];
}
#endif

}  // namespace qv::sys
