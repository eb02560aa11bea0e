/*
 * Builds GL programs from vertex and fragment source and caches their linked binaries on disk. A
 * cache key is a hex hash of both sources. The constructor first tries to recreate the program
 * from a cached binary; if that fails, it compiles and links the sources and then saves the new
 * binary. A cached file holds a 4-byte little-endian format word followed by the driver's binary.
 * Any load failure, such as a missing or oversized file, an unknown format or a rejected binary,
 * falls back to compiling, so the cache can only save time.
 */
#include <corvale/graphics/shaderprogram.h>

#include <corvale/core/application_globals.h>
#include <corvale/core/logger.h>
#include <corvale/core/shaderloader.h>
#include <corvale/core/vfs.h>

#include <ostrel/core/murmurhash.h>
#include <ostrel/filesystem/stdfs.h>
#include <ostrel/memory/memory.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>

namespace corvale {

// ---------------------------------------------------------------------------------
// ShaderCache

ShaderCache::ShaderCache(VirtualFileSystem* vfs, std::string_view cachePath, ostrel::Owner* owner)
    : Owner(owner), vfs_(vfs), cachePath_(cachePath) {
    ostrel::FileStatus status;
    // If the cache directory does not exist yet, it is created.
    if (vfs_ != nullptr && !cachePath_.empty() && !vfs_->base().stat(cachePath_, status))
        vfs_->base().createDir(cachePath_, true);
}

std::string ShaderCache::filePath(std::string_view key) const {
    std::string path = cachePath_;
    // The key becomes the file name inside the cache directory.
    path.append("/").append(key);
    return path;
}

void ShaderCache::save(std::string_view key, std::span<const std::uint8_t> bytes) {
    if (vfs_ == nullptr) return;
    const std::string path = filePath(key);
    ostrel::OutputStream* out =
        vfs_->base().openForOutput(path, ostrel::FileOpenFlags::create | ostrel::FileOpenFlags::truncate);
    if (out == nullptr) {
        logger::logWarning("Shader cache: cannot write ", path);
        return;
    }
    // The write counts as successful only if every byte was written; the stream is deleted before
    // any warning.
    const bool written = out->writeBytes(bytes.data(), bytes.size()) == bytes.size();
    out->flush();
    ostrel::memory::Delete(out);
    if (!written) logger::logWarning("Shader cache: cannot write ", path);
}

std::vector<std::uint8_t> ShaderCache::load(std::string_view key) {
    std::vector<std::uint8_t> bytes;
    if (vfs_ == nullptr) return bytes;
    const std::string path = filePath(key);
    ostrel::FileStatus status;
    // Empty files and files larger than maxFileSize are not read; the caller gets an empty vector
    // and compiles instead.
    if (!vfs_->base().stat(path, status) || !status.isFile || status.sizeInBytes == 0 ||
        status.sizeInBytes > maxFileSize)
        return bytes;
    ostrel::InputStream* in = vfs_->base().openForInput(path);
    if (in == nullptr) return bytes;
    std::uint64_t bytesRead = 0;
    std::span<std::uint8_t> read = ostrel::stdfs::readAllBytes(*in, &bytesRead);
    ostrel::memory::Delete(in);
    // A short read gives an empty result rather than a truncated binary.
    if (bytesRead == read.size()) bytes.assign(read.begin(), read.end());
    // readAllBytes returns an array that is freed here with DeleteArray after its bytes have been
    // copied.
    if (!read.empty()) ostrel::memory::DeleteArray(read);
    return bytes;
}

std::string programKey(std::string_view vertexSource, std::string_view fragmentSource) {
    std::string both;
    both.reserve(vertexSource.size() + fragmentSource.size());
    both.append(vertexSource).append(fragmentSource);
    // Both sources are joined and hashed with 128-bit MurmurHash3; the hex digest is the key.
    return ostrel::digestHex(ostrel::murmurHash3x64_128(both));
}

// ---------------------------------------------------------------------------------
// BaseShaderProgram

BaseShaderProgram::~BaseShaderProgram() {
    release();
}

void BaseShaderProgram::release() {
    if (program == 0) return;
    // A null entry point means the GL functions are gone, so no GL call is made and the name is
    // dropped.
    if (gl.glDeleteProgram != nullptr)
        gl.glDeleteProgram(program);
    else
        logger::logDebug("Shader program ", program, " outlived its OpenGL context");
    program = 0;
}

bool BaseShaderProgram::validateProgramObject() {
    if (program == 0) return false;
    gl.glValidateProgram(program);
    GLint status = 0;
    gl.glGetProgramiv(program, GL_VALIDATE_STATUS, &status);
    // GL_VALIDATE_STATUS reports GL_TRUE, which is 1, on success.
    if (status == 1) return true;
    const std::string log = shaderloader::programInfoLog(program);
    if (!log.empty()) logger::logError(log);
    return false;
}

// ---------------------------------------------------------------------------------
// ShaderProgram

namespace {

bool cacheOn(const ShaderCache* cache) {
    return cache != nullptr && cache->enabled;
}

// Whether the driver offers the binary format.
bool driverAcceptsFormat(GLenum format) {
    GLint count = 0;
    gl.glGetIntegerv(GL_NUM_PROGRAM_BINARY_FORMATS, &count);
    // If the driver offers no binary formats, every cached binary is rejected.
    if (count <= 0) return false;
    std::vector<GLint> formats(std::size_t(count), 0);
    gl.glGetIntegerv(GL_PROGRAM_BINARY_FORMATS, formats.data());
    return std::find(formats.begin(), formats.end(), GLint(format)) != formats.end();
}

}  // namespace

ShaderProgram::ShaderProgram(std::string_view vertexSource, std::string_view fragmentSource,
                             ostrel::Owner* owner)
    : ShaderProgram(vertexSource, fragmentSource, owner, application::globalShaderCache()) {}

ShaderProgram::ShaderProgram(std::string_view vertexSource, std::string_view fragmentSource,
                             ostrel::Owner* owner, ShaderCache* cache)
    : BaseShaderProgram(owner), cache_(cache) {
    const bool useCache = cacheOn(cache_);
    std::string key;
    if (useCache) {
        key = programKey(vertexSource, fragmentSource);
        if (loadFromCache(key)) {
            // A program made from a binary still needs its subroutine counts for
            // Shader::bindParameters.
            querySubroutineCounts();
            return;
        }
    }
    const GLuint vertex = shaderloader::compileShader(vertexSource, ShaderStage::vertex);
    const GLuint fragment = shaderloader::compileShader(fragmentSource, ShaderStage::fragment);
    // If either stage fails to compile, program stays 0, which every user treats as a failed
    // build.
    if (vertex == 0 || fragment == 0) {
        // The stage that did compile is not needed any more.
        if (vertex != 0) gl.glDeleteShader(vertex);
        if (fragment != 0) gl.glDeleteShader(fragment);
        return;
    }
    const std::array<GLuint, 2> stages{vertex, fragment};
    program = shaderloader::linkShaders(stages, useCache);
    if (program == 0) return;
    querySubroutineCounts();
    // Only a successfully linked program is saved.
    if (useCache) saveToCache(key);
}

void ShaderProgram::querySubroutineCounts() {
    gl.glGetProgramStageiv(program, GL_VERTEX_SHADER, GL_ACTIVE_SUBROUTINE_UNIFORM_LOCATIONS,
                           &vertexSubroutineLocations);
    gl.glGetProgramStageiv(program, GL_FRAGMENT_SHADER, GL_ACTIVE_SUBROUTINE_UNIFORM_LOCATIONS,
                           &fragmentSubroutineLocations);
}

void ShaderProgram::bind() {
    gl.glUseProgram(program);
}

void ShaderProgram::unbind() {
    gl.glUseProgram(0);
}

bool ShaderProgram::validate() {
    return validateProgramObject();
}

void ShaderProgram::saveToCache(std::string_view key) {
    if (cache_ == nullptr || program == 0) return;
    GLint length = 0;
    gl.glGetProgramiv(program, GL_PROGRAM_BINARY_LENGTH, &length);
    if (length < 1) return;
    // Four leading bytes are reserved for the format word, and the binary goes after them.
    std::vector<std::uint8_t> buffer(std::size_t(length) + 4, 0);
    GLsizei written = 0;
    GLenum format = 0;
    gl.glGetProgramBinary(program, length, &written, &format, buffer.data() + 4);
    if (written < 1) return;
    buffer.resize(std::size_t(written) + 4);
    // The format is stored low byte first; for example, a format of 0x1234 gives the bytes 34 12
    // 00 00.
    for (int i = 0; i < 4; ++i) buffer[i] = static_cast<std::uint8_t>(format >> (8 * i));
    binaryFormat = format;
    binaryLength = written;
    cache_->save(key, buffer);
    // The bytes with their format word are kept in memory after saving.
    binary = std::move(buffer);
}

bool ShaderProgram::loadFromCache(std::string_view key) {
    if (cache_ == nullptr) return false;
    binary = cache_->load(key);
    // A format word and at least one byte of binary.
    if (binary.size() < 5) return false;
    const GLenum format =
        GLenum(binary[0]) | GLenum(binary[1]) << 8 | GLenum(binary[2]) << 16 | GLenum(binary[3]) << 24;
    // glProgramBinary takes its length as a GLsizei, so a larger binary cannot be passed to it.
    if (binary.size() - 4 > std::size_t(std::numeric_limits<GLsizei>::max()) ||
        !driverAcceptsFormat(format)) {
        logger::logDebug("Shader cache: ignoring ", cache_->filePath(key), " (not a binary of this driver)");
        return false;
    }
    // Deletes any program already held before a new one is created.
    release();
    program = gl.glCreateProgram();
    if (program == 0) return false;
    binaryFormat = format;
    binaryLength = GLint(binary.size() - 4);
    gl.glProgramBinary(program, format, binary.data() + 4, binaryLength);
    // The driver may still reject a binary it offered the format for; the program is then released
    // and the constructor compiles the sources.
    if (!shaderloader::isProgramLinked(program)) {
        release();
        return false;
    }
    return true;
}

}  // namespace corvale
