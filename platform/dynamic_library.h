// A loaded shared library, released when the object goes away.
#pragma once

#include <string>

namespace qv {

class DynamicLibrary {
public:
    DynamicLibrary() = default;
    ~DynamicLibrary() { Release(); }
    DynamicLibrary(DynamicLibrary&& other) noexcept : handle_(other.handle_) {
        other.handle_ = nullptr;
    }
    DynamicLibrary& operator=(DynamicLibrary&& other) noexcept;
    DynamicLibrary(const DynamicLibrary&) = delete;
    DynamicLibrary& operator=(const DynamicLibrary&) = delete;

    // Loads the library at path (a path with a separator, so no search path is used).
    bool Load(const std::string& path);
    // The address of an exported symbol, or nullptr.
    void* Symbol(const char* name) const;
    void Release();
    bool loaded() const { return handle_ != nullptr; }

private:
    void* handle_ = nullptr;
};

}  // namespace qv
