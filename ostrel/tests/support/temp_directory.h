#pragma once
// A fresh directory under the system's temporary folder, removed with everything in
// it when the test ends. Header only, so that the engine's tests can use it too.

#include <atomic>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <string_view>

namespace testsupport {

class TempDirectory {
public:
    TempDirectory() {
        static std::atomic<unsigned> counter{0};
        std::random_device random;
        const auto base = std::filesystem::temp_directory_path();
        for (;;) {
            path_ = base / ("ostrel-test-" + std::to_string(random()) + "-" + std::to_string(counter++));
            if (std::filesystem::create_directory(path_)) {
                break;
            }
        }
    }
    ~TempDirectory() {
        std::error_code ignored;
        // Tests may leave files without write or search rights behind.
        for (auto it = std::filesystem::recursive_directory_iterator(path_, ignored);
             it != std::filesystem::recursive_directory_iterator(); it.increment(ignored)) {
            if (!it->is_symlink()) {
                std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                             std::filesystem::perm_options::add, ignored);
            }
        }
        std::filesystem::remove_all(path_, ignored);
    }
    TempDirectory(const TempDirectory&) = delete;
    TempDirectory& operator=(const TempDirectory&) = delete;

    const std::filesystem::path& path() const { return path_; }
    // The full path of a name inside, as text.
    std::string operator/(std::string_view name) const { return (path_ / name).string(); }

    // Writes a file (and any missing folders above it) inside the directory.
    std::string write(std::string_view name, std::string_view contents) const {
        const auto full = path_ / name;
        std::filesystem::create_directories(full.parent_path());
        std::ofstream(full, std::ios::binary)
            .write(contents.data(), static_cast<std::streamsize>(contents.size()));
        return full.string();
    }

    std::string read(std::string_view name) const {
        std::ifstream in(path_ / name, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

    bool exists(std::string_view name) const {
        std::error_code ignored;
        return std::filesystem::exists(std::filesystem::symlink_status(path_ / name, ignored));
    }

private:
    std::filesystem::path path_;
};

}  // namespace testsupport
