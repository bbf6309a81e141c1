#include "tests/support/tmpfs_mount.h"

#include <fcntl.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <vector>

namespace qv::test {

TmpfsMount::TmpfsMount(std::string folder, long sizeBytes)
    : folder_(std::move(folder)), options_("size=" + std::to_string(sizeBytes) + ",mode=0777") {
    if (::mount("tmpfs", folder_.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options_.c_str()) != 0)
        throw std::runtime_error("cannot mount a tmpfs on " + folder_ + ": " +
                                 std::strerror(errno));
}

TmpfsMount::~TmpfsMount() {
    ::umount2(folder_.c_str(), MNT_DETACH);
}

void TmpfsMount::MakeReadOnly() {
    if (::mount("tmpfs", folder_.c_str(), "tmpfs", MS_REMOUNT | MS_RDONLY | MS_NOSUID | MS_NODEV,
                options_.c_str()) != 0) {
        throw std::runtime_error("cannot remount " + folder_ + ": " + std::strerror(errno));
    }
}

void TmpfsMount::Fill(const std::string& name) const {
    const std::string path = folder_ + "/" + name;
    const int descriptor = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (descriptor < 0)
        throw std::runtime_error("cannot create " + path);
    const std::vector<char> zeros(4096, 0);
    // A page at a time, then single bytes for what the last page left.
    for (std::size_t piece : {zeros.size(), std::size_t{1}}) {
        while (::write(descriptor, zeros.data(), piece) == static_cast<ssize_t>(piece)) {
        }
    }
    ::close(descriptor);
}

}  // namespace qv::test
