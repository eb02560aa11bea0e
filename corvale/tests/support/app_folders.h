#pragma once
// The folders of a test that starts an application.

#include "../../../ostrel/tests/support/temp_directory.h"
#include "scoped.h"

#include <filesystem>
#include <optional>
#include <string_view>

namespace corvale::testsupport {

// A fresh folder for a test that starts an application: its "work" folder is the
// current directory and its "user" folder the per-user data folder (APPDATA),
// with the application's folder made inside when one is named. The directory,
// the environment (and what the test sets through it) and everything written
// below the folder are put back or removed when it goes.
class AppFolders {
public:
    explicit AppFolders(std::string_view appFolder = {}) {
        std::filesystem::create_directories(root() / "work");
        std::filesystem::create_directories(user() / appFolder);
        environment_.set("APPDATA", user().c_str());
        inWork_.emplace(root() / "work");
    }

    const std::filesystem::path& root() const { return root_.path(); }
    std::filesystem::path user() const { return root() / "user"; }
    ScopedEnvironment& environment() { return environment_; }

private:
    // Declared in the order of making: the folder goes last.
    ::testsupport::TempDirectory root_;
    ScopedEnvironment environment_;
    std::optional<InDirectory> inWork_;
};

}  // namespace corvale::testsupport
