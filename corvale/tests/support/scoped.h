#pragma once
// Process-wide state that a test changes for its own length: the current directory
// and environment variables, each put back when the guard goes.

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace corvale::testsupport {

// Runs a test body in another current directory and comes back.
class InDirectory {
public:
    explicit InDirectory(const std::filesystem::path& dir) : saved_(std::filesystem::current_path()) {
        std::filesystem::current_path(dir);
    }
    ~InDirectory() { std::filesystem::current_path(saved_); }
    InDirectory(const InDirectory&) = delete;
    InDirectory& operator=(const InDirectory&) = delete;

private:
    std::filesystem::path saved_;
};

// Sets environment variables (null unsets one) and restores them afterwards.
class ScopedEnvironment {
public:
    ScopedEnvironment() = default;
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

    void set(const char* name, const char* value) {
        const char* old = std::getenv(name);
        saved_.push_back({name, old ? std::optional<std::string>(old) : std::nullopt});
        value ? setenv(name, value, 1) : unsetenv(name);
    }
    // Unsets every variable the per-user data folder is found from.
    void unsetUserFolder() {
        set("APPDATA", nullptr);
        set("XDG_DATA_HOME", nullptr);
        set("HOME", nullptr);
    }
    ~ScopedEnvironment() {
        for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
            it->value ? setenv(it->name, it->value->c_str(), 1) : unsetenv(it->name);
        }
    }

private:
    struct Saved {
        const char* name;
        std::optional<std::string> value;
    };
    std::vector<Saved> saved_;
};

}  // namespace corvale::testsupport
