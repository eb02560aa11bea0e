/*
 * Expands GLSL sources line by line. A line is copied with an LF ending unless, after leading
 * blanks, it begins with "#include". In that case its name selects the colour-profile constants
 * plus the caller's define text, a file of the include folder, or an error that ends the output.
 * Global defines live in one mutex-guarded map shared by all threads, but each thread keeps its
 * own text of them, rebuilt whenever it sets one. loadShaderSource reads the file, ends the
 * program when the file is missing and expands the text.
 */
#include <corvale/graphics/shadersource.h>

#include <corvale/core/application_globals.h>
#include <corvale/core/crashhandler.h>
#include <corvale/core/logger.h>
#include <corvale/core/vfs.h>

#include <ostrel/filesystem/stdfs.h>
#include <ostrel/memory/memory.h>

#include <map>
#include <mutex>
#include <optional>

namespace corvale::shader {

namespace {

std::mutex definesMutex;
std::map<std::string, std::string, std::less<>> defines;
// Per thread: a setGlobalDefine on another thread changes the shared map but not this thread's
// text.
thread_local std::string defineText;

// The length of the line break at text[i], 0 when there is none.
std::size_t lineBreakLength(std::string_view text, std::size_t i) {
    // Example: in "a\r\nb" the CR gives 2, so CR LF ends one line; a 0xC2 or 0xE2 byte that starts
    // some other UTF-8 character gives 0 and stays in the line.
    const unsigned char c = static_cast<unsigned char>(text[i]);
    switch (c) {
        case '\n':
        case '\v':
        case '\f':
            return 1;
        case '\r':
            return i + 1 < text.size() && text[i + 1] == '\n' ? 2 : 1;
        case 0xC2:  // NEL
            return i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) == 0x85 ? 2 : 0;
        case 0xE2:  // LS, PS
            return i + 2 < text.size() && static_cast<unsigned char>(text[i + 1]) == 0x80 &&
                           (static_cast<unsigned char>(text[i + 2]) == 0xA8 ||
                            static_cast<unsigned char>(text[i + 2]) == 0xA9)
                       ? 3
                       : 0;
        default:
            return 0;
    }
}

bool isBlank(char c) {
    return c == ' ' || c == '\t';
}

// The name of an include line ("#include <name>", blanks allowed before '<', anything
// after '>'); nothing when the line is not of that form.
std::optional<std::string_view> includeName(std::string_view line) {
    // The caller has already matched the prefix, so the scan starts right after it; "#include<x>"
    // is accepted and "#includex" fails the '<' test.
    std::size_t i = std::string_view("#include").size();
    while (i < line.size() && isBlank(line[i])) ++i;
    if (i == line.size() || line[i] != '<') return std::nullopt;
    const std::size_t close = line.find('>', i + 1);
    if (close == std::string_view::npos) return std::nullopt;
    const std::string_view name = line.substr(i + 1, close - i - 1);
    // The name ends at the first '>'; "<a b>" fails on the blank, and any text after '>' is
    // ignored.
    if (name.empty() || name.size() > maxIncludeNameLength ||
        name.find_first_of(" \t") != std::string_view::npos)
        return std::nullopt;
    return name;
}

// The whole content of a file, nothing when it cannot be read whole.
std::optional<std::string> readText(ostrel::ReadOnlyFileSystem& fileSystem, std::string_view path) {
    ostrel::FileStatus status;
    if (!fileSystem.stat(path, status) || !status.isFile) return std::nullopt;
    ostrel::InputStream* stream = fileSystem.openForInput(path);
    if (stream == nullptr) return std::nullopt;
    std::uint64_t bytesRead = 0;
    std::span<std::uint8_t> bytes = ostrel::stdfs::readAllBytes(*stream, &bytesRead);
    ostrel::memory::Delete(stream);
    std::optional<std::string> text;
    // A short read yields nothing rather than a truncated text; an empty file yields empty text.
    if (bytesRead == bytes.size()) text.emplace(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    if (!bytes.empty()) ostrel::memory::DeleteArray(bytes);
    return text;
}

}  // namespace

void setGlobalDefine(std::string_view name, std::string_view value) {
    std::string text;
    {
        std::lock_guard lock(definesMutex);
        auto found = defines.find(name);
        if (found == defines.end())
            defines.emplace(std::string(name), std::string(value));
        else
            found->second.assign(value);
        // The map is ordered by name, so setting B and then A still puts the "#define A" line
        // before the "#define B" line.
        for (const auto& [key, text_value] : defines)
            text.append("#define ").append(key).append(" ").append(text_value).append("\n");
    }
    defineText = std::move(text);
}

const std::string& globalDefineText() {
    return defineText;
}

void clearGlobalDefines() {
    std::lock_guard lock(definesMutex);
    defines.clear();
    // Clears this thread's text only; other threads keep theirs until they next set a define.
    defineText.clear();
}

std::string expandShaderSource(std::string_view text, std::string_view path,
                               ostrel::ReadOnlyFileSystem& fileSystem, std::string_view defineText) {
    std::string output;
    output.reserve(text.size() + 64);
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = start;
        std::size_t breakLength = 0;
        while (end < text.size() && (breakLength = lineBreakLength(text, end)) == 0) ++end;
        const std::string_view line = text.substr(start, end - start);
        start = end + breakLength;

        std::size_t first = 0;
        // Blanks, VT and FF only decide whether the line is a directive; plain lines are copied
        // with their indentation intact.
        while (first < line.size() && (isBlank(line[first]) || line[first] == '\v' || line[first] == '\f'))
            ++first;
        const std::string_view trimmed = line.substr(first);
        if (!trimmed.starts_with("#include")) {
            output.append(line).push_back('\n');
            continue;
        }
        const std::optional<std::string_view> name = includeName(trimmed);
        // The loop ends here rather than skipping the line, so nothing after a bad directive
        // reaches the output.
        if (!name || !isConfinedPath(*name)) {
            logger::logError("Illegal \"#include\" directive in shader ", path);
            break;
        }
        // "corvale" has already passed isConfinedPath; defineText here is the parameter, which
        // hides the thread-local of the same name.
        if (*name == "corvale") {
            output.append(colorProfileDefines).append(defineText);
            continue;
        }
        std::string includePath(includeFolder);
        includePath.append(*name);
        // A missing include inserts nothing and is not logged; included text is copied without
        // being expanded itself.
        if (std::optional<std::string> included = readText(fileSystem, includePath))
            output.append(*included).push_back('\n');
    }
    return output;
}

ostrel::String loadShaderSource(std::string_view path, ostrel::ReadOnlyFileSystem& fileSystem,
                                std::string_view defineText) {
    std::optional<std::string> text = readText(fileSystem, path);
    if (!text) crashhandler::exitWithError("Error: shader \"" + std::string(path) + "\" not found!");
    return ostrel::String(expandShaderSource(*text, path, fileSystem, defineText));
}

ostrel::String loadShaderSource(std::string_view path) {
    VirtualFileSystem* fileSystem = application::globalVFS();
    if (fileSystem == nullptr)
        crashhandler::exitWithError("Error: shader \"" + std::string(path) + "\" not found!");
    return loadShaderSource(path, *fileSystem, globalDefineText());
}

}  // namespace corvale::shader
