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

// The texture settings of the application, for the textures the asset
// managers make: gl.anisotropicFiltering, gl.defaultTextureAnisotropy and the
// driver's maximum anisotropy (all off / 1 without the anisotropy extension).
struct TextureSettings {
    bool anisotropicFiltering = false;
    float defaultAnisotropy = 1.0f;
    float maxAnisotropy = 1.0f;
};

VirtualFileSystem* globalVFS() noexcept;
ShaderCache* globalShaderCache() noexcept;

void setGlobalVFS(VirtualFileSystem* fileSystem) noexcept;
void setGlobalShaderCache(ShaderCache* cache) noexcept;

// The defaults above until the application has set them.
TextureSettings globalTextureSettings() noexcept;
void setGlobalTextureSettings(const TextureSettings& settings) noexcept;

}  // namespace application
}  // namespace corvale
