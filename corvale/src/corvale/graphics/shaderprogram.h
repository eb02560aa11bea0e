#pragma once
// Shader programs built from a vertex and a fragment source, and the program cache
// that keeps their driver binaries between runs.
//
// With the cache enabled, a program is first looked for in the file named by the
// hash of its two sources (programKey) and loaded as a driver binary; on a miss it
// is compiled and linked and its binary written to that file. A cache file is
// never trusted: one that is short, oversized, of a binary format the driver does
// not offer, or that the driver refuses to link is a miss, and the program is
// compiled and the file rewritten.
//
// The cache reads and writes its files in one local directory (never through the
// mounted data folders, which other people's files may reach).

#include <corvale/core/gl_loader.h>

#include <ostrel/memory/owner.h>

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace corvale {

class VirtualFileSystem;

class ShaderCache : public ostrel::Owner {
public:
    // Files larger than this are not read.
    static constexpr std::uint64_t maxFileSize = 64ull << 20;

    // Keeps both and creates the directory cachePath (with missing parents) through
    // the virtual file system's writable local file system. Disabled until
    // `enabled` is set.
    ShaderCache(VirtualFileSystem* vfs, std::string_view cachePath, ostrel::Owner* owner);

    // Writes the bytes to cachePath + "/" + key, replacing any file.
    virtual void save(std::string_view key, std::span<const std::uint8_t> bytes);
    // The whole file cachePath + "/" + key; empty when it is missing, empty, larger
    // than maxFileSize or cannot be read whole.
    virtual std::vector<std::uint8_t> load(std::string_view key);

    const std::string& cachePath() const { return cachePath_; }
    std::string filePath(std::string_view key) const;

    bool enabled = false;

private:
    VirtualFileSystem* vfs_;
    std::string cachePath_;
};

// The cache key of a program: MurmurHash3 x64-128 (seed 0) of the vertex source
// followed by the fragment source, as 32 upper-case hexadecimal digits.
std::string programKey(std::string_view vertexSource, std::string_view fragmentSource);

class BaseShaderProgram : public ostrel::Owner {
public:
    explicit BaseShaderProgram(ostrel::Owner* owner) : Owner(owner) {}
    // Deletes the program (release).
    ~BaseShaderProgram() override;

    virtual void bind() = 0;
    virtual void unbind() = 0;
    virtual bool validate() = 0;
    virtual void saveToCache(std::string_view key) = 0;
    virtual bool loadFromCache(std::string_view key) = 0;

    // Deletes the program object; program becomes 0. After the OpenGL table is gone
    // (the context with it) there is nothing left to delete.
    void release();

    GLuint program = 0;  // 0 when there is none
    GLint vertexSubroutineLocations = 0;
    GLint fragmentSubroutineLocations = 0;
    GLint computeSubroutineLocations = 0;
    std::vector<std::uint8_t> binary;  // the last cache file read or written
    GLint binaryLength = 0;
    GLenum binaryFormat = 0;

protected:
    // glValidateProgram; logs the driver's message (up to 1023 characters) at
    // Error when the program is not valid. False for program 0.
    bool validateProgramObject();
};

class ShaderProgram : public BaseShaderProgram {
public:
    // Compiles and links the two sources, or loads the program from the cache when
    // the cache is given and enabled. On a compile or link failure `program` stays
    // 0 (and the failure is in the log).
    ShaderProgram(std::string_view vertexSource, std::string_view fragmentSource, ostrel::Owner* owner,
                  ShaderCache* cache);
    // The same with the application's cache (application::globalShaderCache).
    ShaderProgram(std::string_view vertexSource, std::string_view fragmentSource, ostrel::Owner* owner);

    void bind() override;
    void unbind() override;
    // glValidateProgram; logs the driver's message (up to 1023 characters) at Error
    // when the program is not valid. False for program 0.
    bool validate() override;
    // Writes the program's binary (format, then the driver's bytes) to the cache.
    void saveToCache(std::string_view key) override;
    // Loads the program from the cache file of the key; false (program 0) on a miss.
    bool loadFromCache(std::string_view key) override;

    ShaderCache* cache() const { return cache_; }

private:
    void querySubroutineCounts();

    ShaderCache* cache_;
};

}  // namespace corvale
