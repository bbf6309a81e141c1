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
    // Loads a library of the system by its versioned name (libsndfile.so.1),
    // found where the dynamic linker finds the libraries a program is linked
    // with. False, with the loader's words in reason, when it is not there.
    bool LoadSystem(const std::string& soname, std::string& reason);
    // The address of an exported symbol, or nullptr.
    void* Symbol(const char* name) const;
    // Sets function to the exported function name; false when there is none.
    template <typename Function>
    bool Bind(Function*& function, const char* name) const {
        function = reinterpret_cast<Function*>(Symbol(name));
        return function != nullptr;
    }
    void Release();
    bool loaded() const { return handle_ != nullptr; }

private:
    void* handle_ = nullptr;
};

// A library of the system and the functions of it that a part calls, loaded
// and bound when first asked for: made a function's static, it is loaded once
// for the process, by whichever thread comes first.
template <typename Functions>
class SystemLibrary {
public:
    using BindAll = bool (*)(const DynamicLibrary& library, Functions& functions);

    SystemLibrary(const char* soname, BindAll bindAll) {
        if (!library_.LoadSystem(soname, reason_))
            return;
        loaded_ = bindAll(library_, functions_);
        if (!loaded_)
            reason_ = std::string(soname) + " lacks a function this program calls";
    }

    // The functions; nullptr, with the reason, when the library could not be loaded.
    const Functions* functions(std::string& reason) const {
        if (loaded_)
            return &functions_;
        reason = reason_;
        return nullptr;
    }

private:
    DynamicLibrary library_;
    Functions functions_{};
    std::string reason_;
    bool loaded_ = false;
};

}  // namespace qv
