// The box archive reader on arbitrary bytes. The first byte picks the root directory
// (none, "a" or "textures", spelt plainly or not); the rest is the archive, read from
// memory. What the file system finds must agree with a plain model of the directory:
// the same names, each opening to exactly the archive's bytes at its offset, none
// reaching outside the archive and none with a name that climbs out of it. Names
// are taken as the disk resolves them, so every spelling of a kept name reaches its
// entry, and of two names spelt alike the first is kept (the very same name again
// replaces it). Every file the model drops is not found at all.
#include <corvale/core/logger.h>
#include <corvale/core/vfs.h>
#include <corvale/resource/boxfs.h>
#include <ostrel/memory/memory.h>

#include "fuzz_check.h"

#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

struct MemoryDeleter {
    void operator()(ostrel::InputStream* p) const { ostrel::memory::Delete(p); }
};
using HeldStream = std::unique_ptr<ostrel::InputStream, MemoryDeleter>;

std::uint64_t readLE(const std::uint8_t* p, int bytes) {
    std::uint64_t v = 0;
    for (int i = bytes - 1; i >= 0; --i) v = (v << 8) | p[i];
    return v;
}

// Whether a name stays inside the archive's root, written here on its own terms
// rather than with the engine's check, which is what is under test: with both
// separators taken as '/', the name is not empty, holds no zero byte, does not
// start at the top ("/...") or on a drive ("C:..."), and walking its parts never
// goes back above the start.
bool staysInside(std::string name) {
    if (name.empty() || name.find('\0') != std::string::npos) return false;
    for (char& c : name)
        if (c == '\\') c = '/';
    if (name[0] == '/') return false;
    const auto letter = [](char c) { return (c | 0x20) >= 'a' && (c | 0x20) <= 'z'; };
    if (name.size() >= 2 && letter(name[0]) && name[1] == ':') return false;
    std::vector<std::string> walked;
    std::string part;
    for (std::size_t i = 0; i <= name.size(); ++i) {
        if (i < name.size() && name[i] != '/') {
            part += name[i];
            continue;
        }
        if (part == "..") {
            if (walked.empty()) return false;
            walked.pop_back();
        } else if (!part.empty() && part != ".") {
            walked.push_back(part);
        }
        part.clear();
    }
    return true;
}

// A path as the disk resolves it, written here on its own terms: "\\" taken as
// "/", empty and "." parts dropped, ".." parts kept, a leading "/" kept, and a
// final separator (or "." part) kept as one "/". Nothing left is ".".
std::string fold(std::string name) {
    if (name.empty()) return name;
    for (char& c : name)
        if (c == '\\') c = '/';
    std::vector<std::string> parts;
    std::string part;
    bool folder = false;
    for (std::size_t i = 0; i <= name.size(); ++i) {
        if (i < name.size() && name[i] != '/') {
            part += name[i];
            continue;
        }
        folder = part.empty() || part == ".";
        if (!folder) parts.push_back(part);
        part.clear();
    }
    const bool top = name[0] == '/';
    if (parts.empty()) return top ? "/" : ".";
    std::string out = top ? "/" : "";
    for (std::size_t i = 0; i < parts.size(); ++i) out += (i > 0 ? "/" : "") + parts[i];
    return folder ? out + "/" : out;
}

// The entries a careful reader keeps, by name; also the names it saw and dropped,
// and those it saw inside the root (as they are written there).
std::map<std::string, corvale::BoxEntry> model(const std::uint8_t* data, std::size_t size,
                                               const std::string& root, std::vector<std::string>& dropped,
                                               std::vector<std::string>& seen) {
    std::map<std::string, corvale::BoxEntry> kept;
    std::map<std::string, std::string> writtenAs;
    if (size < 12) return kept;
    std::uint64_t count = readLE(data + 4, 8);
    std::size_t at = 12;
    count = std::min<std::uint64_t>(count, (size - at) / 20);
    std::string folder = root.empty() ? "" : fold(root);
    if (!folder.empty() && folder.back() == '/') folder.pop_back();
    const std::string prefix = folder.empty() || folder == "." ? "" : folder + "/";
    for (std::uint64_t i = 0; i < count; ++i) {
        if (size - at < 4) break;
        const std::uint64_t length = readLE(data + at, 4);
        at += 4;
        if (length + 16 > size - at) break;
        std::string name(reinterpret_cast<const char*>(data + at), length);
        at += length;
        const corvale::BoxEntry entry{readLE(data + at, 8), readLE(data + at + 8, 8)};
        at += 16;
        if (entry.offset > size || entry.size > size - entry.offset) {
            dropped.push_back(name);
            continue;
        }
        std::string stored = fold(name);
        if (!prefix.empty()) {
            if (stored.compare(0, prefix.size(), prefix) != 0) continue;
            stored.erase(0, prefix.size());
            if (stored.empty()) continue;
        }
        if (!staysInside(name) || !staysInside(stored)) {
            dropped.push_back(name);
            continue;
        }
        if (prefix.empty()) seen.push_back(name);
        const auto first = writtenAs.emplace(stored, name).first;
        if (first->second == name) kept[stored] = entry;
    }
    return kept;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    corvale::logger::toStdout = false;
    corvale::logger::toBuffer = false;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    // The plain roots, then the same spelt otherwise.
    const char* roots[] = {"", "a", "textures", ".", "./a/", "textures//."};
    const std::string root = roots[data[0] % 3 + (data[0] / 3 % 2) * 3];
    ++data;
    --size;

    std::vector<std::string> dropped, seen;
    const auto expected = model(data, size, root, dropped, seen);

    ostrel::ArrayStream archive(std::span<const std::uint8_t>(data, size));
    corvale::BoxFileSystem box(&archive, false, root);
    FUZZ_CHECK(box.entries().count() == expected.size());
    // Whatever spelling is asked for, the entry it resolves to or nothing.
    auto reaches = [&](const std::string& path) {
        const auto found = expected.find(fold(path));
        ostrel::FileStatus status;
        HeldStream in(box.openForInput(path));
        if (found == expected.end()) {
            FUZZ_CHECK(!box.stat(path, status));
            FUZZ_CHECK(in == nullptr);
            return;
        }
        const corvale::BoxEntry& entry = found->second;
        FUZZ_CHECK(box.stat(path, status));
        FUZZ_CHECK(status.isFile && !status.isDirectory && status.sizeInBytes == entry.size);
        FUZZ_CHECK(in != nullptr);
        FUZZ_CHECK(in->size() == entry.size);
        std::vector<std::uint8_t> bytes(static_cast<std::size_t>(entry.size) + 1);
        FUZZ_CHECK(in->readBytes(bytes.data(), bytes.size()) == entry.size);
        FUZZ_CHECK(entry.size == 0 || std::memcmp(bytes.data(), data + entry.offset, entry.size) == 0);
    };
    for (const auto& kept : expected) {
        const std::string& name = kept.first;
        FUZZ_CHECK(expected.count(fold(name)) == 1);
        reaches(name);
        reaches("./" + name);
        std::string dotted, backslashed;
        for (char c : name) {
            dotted += c == '/' ? "/./" : std::string(1, c);
            backslashed += c == '/' ? '\\' : c;
        }
        reaches(dotted);
        reaches(backslashed);
        reaches("../" + name);
    }
    for (const std::string& name : seen) reaches(name);
    for (const std::string& name : dropped) reaches(name);
    FUZZ_CHECK(box.openDir("") == nullptr);
    return 0;
}
