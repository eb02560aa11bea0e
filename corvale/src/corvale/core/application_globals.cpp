#include <corvale/core/application_globals.h>

#include <atomic>

namespace corvale::application {

namespace {
std::atomic<VirtualFileSystem*> vfs{nullptr};
std::atomic<ShaderCache*> shaderCache{nullptr};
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

}  // namespace corvale::application
