#pragma once
// What the application publishes at start-up for the loaders that are reached from
// everywhere (shader sources, fonts): its virtual file system and its shader
// program cache. Null before the application has set them and after it is gone.
// Classes that can be given these explicitly take them as arguments instead; these
// are only the defaults.

namespace corvale {

class VirtualFileSystem;
class ShaderCache;

namespace application {

VirtualFileSystem* globalVFS() noexcept;
ShaderCache* globalShaderCache() noexcept;

void setGlobalVFS(VirtualFileSystem* fileSystem) noexcept;
void setGlobalShaderCache(ShaderCache* cache) noexcept;

}  // namespace application
}  // namespace corvale
