/*
 * Holds the virtual file system, shader cache and texture settings that the application publishes
 * and loaders on any thread read. The two pointers are atomics written with release and read with
 * acquire, so a reader that gets a pointer also sees the object as it was before it was stored.
 */
#include <corvale/core/application_globals.h>

#include <atomic>
#include <mutex>

namespace corvale::application {

namespace {
std::atomic<VirtualFileSystem*> vfs{nullptr};
std::atomic<ShaderCache*> shaderCache{nullptr};
std::mutex textureSettingsMutex;
TextureSettings textureSettings;
}  // namespace

VirtualFileSystem* globalVFS() noexcept {
    return vfs.load(std::memory_order_acquire);
}

ShaderCache* globalShaderCache() noexcept {
    return shaderCache.load(std::memory_order_acquire);
}

void setGlobalVFS(VirtualFileSystem* fileSystem) noexcept {
    vfs.store(fileSystem, std::memory_order_release);
}

void setGlobalShaderCache(ShaderCache* cache) noexcept {
    shaderCache.store(cache, std::memory_order_release);
}

// Returns a copy made under the lock, so a reader never sees the three fields half-written by a
// concurrent setter.
TextureSettings globalTextureSettings() noexcept {
    const std::lock_guard lock(textureSettingsMutex);
    return textureSettings;
}

void setGlobalTextureSettings(const TextureSettings& settings) noexcept {
    const std::lock_guard lock(textureSettingsMutex);
    textureSettings = settings;
}

}  // namespace corvale::application
