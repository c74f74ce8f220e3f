// A shared library loaded at run time by its full path, and typed lookup of its symbols.
#pragma once

#include <string>

namespace kx::platform {

/// Owns one loaded library; the destructor unloads it. Symbols are resolved from this library only, so two
/// kits' client libraries never see each other's exports.
class DynamicLibrary {
public:
    /// Loads the library at `path`, resolving every symbol now; throws std::runtime_error naming the file and
    /// the loader's reason when it cannot be loaded.
    explicit DynamicLibrary(std::string path);
    ~DynamicLibrary();
    DynamicLibrary(const DynamicLibrary&) = delete;
    DynamicLibrary& operator=(const DynamicLibrary&) = delete;
    DynamicLibrary(DynamicLibrary&& other) noexcept;
    DynamicLibrary& operator=(DynamicLibrary&& other) noexcept;

    const std::string& Path() const { return path_; }
    bool IsLoaded() const { return handle_ != nullptr; }
    /// Unloads the library; every symbol taken from it becomes invalid. Does nothing when already unloaded.
    void Unload();

    /// The symbol as a function pointer; throws std::runtime_error naming the file, the symbol and the
    /// loader's reason when the library does not export it.
    template <typename Function>
    Function Required(const char* name) const {
        return reinterpret_cast<Function>(RequiredSymbol(name));
    }
    /// The symbol as a function pointer, or nullptr when the library does not export it.
    template <typename Function>
    Function Optional(const char* name) const {
        return reinterpret_cast<Function>(OptionalSymbol(name));
    }

private:
    void* RequiredSymbol(const char* name) const;
    void* OptionalSymbol(const char* name) const;

    std::string path_;
    void* handle_ = nullptr;
};

}  // namespace kx::platform
