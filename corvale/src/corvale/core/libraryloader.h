#pragma once
// What the run-time loaders of the system libraries share: the three outcomes of
// a load, the default library names and the binding of a table of function
// pointers.
//
// A table holds one pointer per function the engine uses, typed from the
// library's own header. A function the library lacks keeps a null pointer: code
// that calls an optional function checks it first.

#include <corvale/core/logger.h>

#include <ostrel/memory/memory.h>
#include <ostrel/platform/dynlib.h>

#include <cstddef>
#include <string_view>

namespace corvale {

// The members of a table of the functions of a list X(name) X(name)...: one
// pointer per function, typed from its declaration, and the binding of them all.
#define CORVALE_LIBRARY_TABLE(list)                                \
    list(CORVALE_LIBRARY_FUNCTION_POINTER) template <class Binder> \
    void bindAll(Binder& binder) {                                 \
        list(CORVALE_LIBRARY_BIND_FUNCTION)                        \
    }
#define CORVALE_LIBRARY_FUNCTION_POINTER(name) decltype(&::name) name = nullptr;
#define CORVALE_LIBRARY_BIND_FUNCTION(name) binder.bind(name, #name);

enum class LibraryLoadResult {
    noLibrary = 0,         // the library could not be opened
    missingFunctions = 1,  // opened, but some functions are absent (an older version)
    loaded = 2,            // every function is bound
};

// The name a loader opens: the default name for an empty path or "auto", the
// path itself otherwise.
constexpr std::string_view libraryNameOrDefault(std::string_view path, std::string_view defaultName) {
    return path.empty() || path == "auto" ? defaultName : path;
}

// Fills the pointers of a table one by one through lookup(name), which returns
// the function's address or null, and counts the functions not found.
template <class Lookup>
class FunctionBinder {
public:
    FunctionBinder(std::string_view libraryName, Lookup lookup)
        : libraryName_(libraryName), lookup_(lookup) {}

    template <class Function>
    void bind(Function& slot, const char* name) {
        slot = reinterpret_cast<Function>(lookup_(name));
        if (slot == nullptr) {
            ++missing_;
            logger::logDebug(libraryName_, ": function ", name, " not found");
        }
    }

    std::size_t missing() const noexcept { return missing_; }
    LibraryLoadResult result() const noexcept {
        return missing_ == 0 ? LibraryLoadResult::loaded : LibraryLoadResult::missingFunctions;
    }

private:
    std::string_view libraryName_;
    Lookup lookup_;
    std::size_t missing_ = 0;
};

// Logs the outcome of an optional library's load at start-up: missingWarning as
// a warning when functions are missing, notFound at notFoundLevel when there is
// no library. True unless there is no library.
bool reportStartUpLoad(LibraryLoadResult result, std::string_view missingWarning,
                       logger::LogLevel notFoundLevel, std::string_view notFound);

// The open library behind the table Table. It is never closed at exit: code that
// runs while the process ends (the crash handler among it) may still call into it.
template <class Table>
ostrel::platform::DynamicLibrary& libraryOf() {
    static ostrel::platform::DynamicLibrary* const library =
        ostrel::memory::New<ostrel::platform::DynamicLibrary>();
    return *library;
}

// Empties the table and closes its library.
template <class Table>
void unloadLibraryTable(Table& table) {
    table = Table{};
    libraryOf<Table>().close();
}

// Opens the library of the table at path (or its default name) in place of the
// one held before and fills the table, all of whose pointers are null first,
// through its bindAll(binder). libraryName prefixes the debug lines about what
// went wrong.
template <class Table>
LibraryLoadResult loadLibraryTable(Table& table, std::string_view path, std::string_view defaultName,
                                   std::string_view libraryName) {
    ostrel::platform::DynamicLibrary& library = libraryOf<Table>();
    table = Table{};
    if (!library.open(libraryNameOrDefault(path, defaultName))) {
        logger::logDebug(libraryName, ": ", library.lastError());
        return LibraryLoadResult::noLibrary;
    }
    FunctionBinder binder(libraryName, [&library](const char* name) { return library.symbol(name); });
    table.bindAll(binder);
    return binder.result();
}

}  // namespace corvale
