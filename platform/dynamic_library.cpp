#include "platform/dynamic_library.h"

#include <dlfcn.h>

namespace qv {

DynamicLibrary& DynamicLibrary::operator=(DynamicLibrary&& other) noexcept {
    if (this != &other) {
        Release();
        handle_ = other.handle_;
        other.handle_ = nullptr;
    }
    return *this;
}

bool DynamicLibrary::Load(const std::string& path) {
    Release();
    // dlopen searches the library path for a name without a slash; never do that.
    if (path.find('/') == std::string::npos)
        return false;
    handle_ = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    return handle_ != nullptr;
}

bool DynamicLibrary::LoadSystem(const std::string& soname, std::string& reason) {
    Release();
    // A bare name only: a path would bypass the system's library folders.
    if (soname.empty() || soname.find('/') != std::string::npos) {
        reason = "not a library name";
        return false;
    }
    // Kept in memory to the end of the process even once released: what it
    // allocated for itself stays valid, and leak reports can name it.
    handle_ = ::dlopen(soname.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
    if (!handle_) {
        const char* error = ::dlerror();
        reason = error ? error : soname + ": cannot be loaded";
    }
    return handle_ != nullptr;
}

void* DynamicLibrary::Symbol(const char* name) const {
    return handle_ ? ::dlsym(handle_, name) : nullptr;
}

void DynamicLibrary::Release() {
    if (handle_)
        ::dlclose(handle_);
    handle_ = nullptr;
}

}  // namespace qv
