// The system calls through which the project reads and writes files. Test
// builds (QV_FAULT_INJECTION) can make the nth call of a kind fail, to prove
// that a failure at any point loses nothing.
#pragma once

#include <sys/types.h>

#include <cerrno>
#include <cstdint>

namespace qv::sys {

enum class FaultKind { Open, Read, Write, Flush, Rename };
inline constexpr int FaultKindCount = 5;

int Open(const char* path, int flags, mode_t mode = 0);
ssize_t Pread(int descriptor, void* buffer, size_t count, off_t offset);
ssize_t Read(int descriptor, void* buffer, size_t count);
ssize_t Pwrite(int descriptor, const void* buffer, size_t count, off_t offset);
ssize_t Write(int descriptor, const void* buffer, size_t count);
int Fsync(int descriptor);
int Fdatasync(int descriptor);  // fails as a Flush
// The file's size in bytes, -1 with errno on failure. FreshSize asks the file
// system itself, past any attribute cache of a network or FUSE mount.
int64_t Size(int descriptor);
int64_t FreshSize(int descriptor);
int Rename(const char* from, const char* to);

#ifdef QV_FAULT_INJECTION
// From now on, the nth call of kind (1 = the next one) and the count - 1
// after it fail with error; any earlier plan is replaced. The call counts
// start again at 0.
void InjectFault(FaultKind kind, int nth, int error = EIO, int count = 1);
// No more failures; the counts start again at 0.
void ClearFaults();
// Calls of kind since the last InjectFault or ClearFaults.
int CallCount(FaultKind kind);
#endif

}  // namespace qv::sys
