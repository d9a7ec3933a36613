#pragma once
// Loading a shared library by path and finding one exported symbol in it.
#include <string>

#include <dlfcn.h>

namespace qv::platform {

class DynamicLibrary {
public:
    DynamicLibrary() = default;
    ~DynamicLibrary() { Close(); }
    DynamicLibrary(const DynamicLibrary&) = delete;
    DynamicLibrary& operator=(const DynamicLibrary&) = delete;

    // False when the file is missing or not a loadable library. Only the path given is tried:
    // no search of the library path, so a plug-in comes from where it was asked for.
    bool Open(const std::string& path) {
        Close();
        if (path.find('/') == std::string::npos) return false;
        // RTLD_LOCAL keeps each plug-in's symbols to itself; RTLD_NOW fails early on a broken one.
        m_handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        return m_handle != nullptr;
    }
    // Null when the library is not open or has no such export.
    void* Symbol(const char* name) const { return m_handle ? dlsym(m_handle, name) : nullptr; }
    void Close() {
        if (m_handle) dlclose(m_handle);
        m_handle = nullptr;
    }
    bool IsOpen() const { return m_handle != nullptr; }

private:
    void* m_handle = nullptr;
};

}  // namespace qv::platform
