#include "tests/support/test_plugins.h"

#include <dlfcn.h>

#include <cstdlib>
#include <filesystem>

namespace qv::test {

void InstallTestPlugin(const TempDir& dir, const std::string& codecId,
                       const std::string& fileName) {
    const std::string built = "qv32" + codecId + ".so";
    std::filesystem::copy_file(std::string(QV_TEST_PLUGIN_DIR) + "/" + built,
                               dir.Path(fileName.empty() ? built : fileName),
                               std::filesystem::copy_options::overwrite_existing);
}

bool IsLibraryLoaded(const std::string& path) {
    void* handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (!handle)
        return false;
    ::dlclose(handle);
    return true;
}

ScopedEnv::ScopedEnv(const char* name, std::optional<std::string> value) : name_(name) {
    if (const char* old = std::getenv(name))
        previous_ = old;
    if (value) {
        ::setenv(name, value->c_str(), 1);
    } else {
        ::unsetenv(name);
    }
}

ScopedEnv::~ScopedEnv() {
    if (previous_) {
        ::setenv(name_.c_str(), previous_->c_str(), 1);
    } else {
        ::unsetenv(name_.c_str());
    }
}

}  // namespace qv::test
