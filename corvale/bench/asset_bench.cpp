// Loading 64 PNG textures of 512×512 through the asset manager (decoding on its
// loader thread, uploads on the main thread) against decoding and uploading the
// same files in a plain loop; prints the ratio (goal: under 1.10).
//
// Needs an OpenGL 4.3 context: run with SDL_VIDEODRIVER=offscreen on a machine
// without a display.
#include <corvale/core/gl_loader.h>
#include <corvale/core/logger.h>
#include <corvale/core/sdl_loader.h>
#include <corvale/core/sdlimage_loader.h>
#include <corvale/graphics/texture.h>
#include <corvale/resource/asset.h>

#include "../../ostrel/bench/ratio_report.h"
#include "../tests/support/test_texture_asset.h"

#include <ostrel/filesystem/stdfs.h>
#include <ostrel/image/io/png.h>
#include <ostrel/image/unmanaged.h>

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr int textureCount = 64;
constexpr std::uint32_t side = 512;

struct Fixture {
    std::filesystem::path folder;
    std::vector<std::string> names;
    bool ready = false;

    Fixture() {
        using namespace corvale;
        if (loadSdl("") == LibraryLoadResult::noLibrary || sdl.SDL_Init(SDL_INIT_VIDEO) != 0) return;
        sdl.SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
        sdl.SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 4);
        sdl.SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
        SDL_Window* window =
            sdl.SDL_CreateWindow("asset bench", 0, 0, 64, 64, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
        if (window == nullptr) return;
        SDL_GLContext context = sdl.SDL_GL_CreateContext(window);
        if (context == nullptr || !loadGlFunctions()) return;
        // Both sides decode with the library's PNG reader.
        unloadSdlImage();
        logger::enabled = false;

        // A folder of this run's own: another run on the machine removes its folder
        // when it ends, which would take files from under this one.
        folder = std::filesystem::temp_directory_path() / ("corvale-asset-bench-" + std::to_string(getpid()));
        std::filesystem::create_directories(folder);
        for (int i = 0; i < textureCount; ++i) {
            ostrel::ImagePtr<> image = ostrel::image::makeImage(side, side, 4, 8);
            std::uint32_t state = 0x9E3779B9u * static_cast<std::uint32_t>(i + 1);
            // Smooth gradients with some noise, as real textures compress.
            std::span<std::uint8_t> bytes = image->data();
            for (std::size_t p = 0; p < bytes.size(); ++p) {
                state = state * 1664525u + 1013904223u;
                bytes[p] = static_cast<std::uint8_t>((p / 4 % side) / 2 + (state >> 29));
            }
            char name[32];
            std::snprintf(name, sizeof name, "t%d.png", i);
            names.emplace_back(name);
            ostrel::png::savePNGToFile(*image, (folder / names.back()).string());
        }
        ready = true;
    }
    ~Fixture() {
        std::error_code ignored;
        if (!folder.empty()) std::filesystem::remove_all(folder, ignored);
    }
};

Fixture& fixture() {
    static Fixture f;
    return f;
}

void managerLoad(benchmark::State& state) {
    Fixture& f = fixture();
    if (!f.ready) return state.SkipWithError("no OpenGL 4.3 context");
    for (auto _ : state) {
        corvale::VirtualFileSystem vfs;
        corvale::AssetManager manager(nullptr, vfs, nullptr);
        manager.mountDirectory(f.folder.string());
        for (const std::string& name : f.names)
            manager.addAsset(ostrel::memory::New<corvale::testsupport::TestTextureAsset>(&manager, true),
                             name);
        manager.startLoading();
        while (manager.isLoading()) std::this_thread::yield();
        benchmark::DoNotOptimize(manager.loadAllThreadUnsafeParts());
        corvale::gl.glFinish();
        // A texture that did not load would make the manager look fast.
        bool allLoaded = true;
        manager.forEachAsset(
            [&](std::string_view, corvale::Asset* asset) { allLoaded &= asset->threadUnsafePartLoaded; });
        if (!allLoaded) return state.SkipWithError("a texture failed to load");
    }
}

void plainLoop(benchmark::State& state) {
    Fixture& f = fixture();
    if (!f.ready) return state.SkipWithError("no OpenGL 4.3 context");
    ostrel::StdFileSystem files;
    ostrel::UnmanagedImageFactory factory;
    for (auto _ : state) {
        std::vector<std::unique_ptr<corvale::Texture>> textures;
        for (const std::string& name : f.names) {
            ostrel::InputStream* stream = files.openForInput((f.folder / name).string());
            std::vector<std::uint8_t> bytes(static_cast<std::size_t>(stream->size()));
            bytes.resize(stream->readBytes(bytes.data(), bytes.size()));
            ostrel::memory::Delete(stream);
            ostrel::ArrayStream memory(bytes);
            ostrel::ImageResult image = ostrel::png::loadPNG(memory, factory);
            auto texture = std::make_unique<corvale::Texture>(nullptr);
            texture->createFromImage(*image.first, false);
            textures.push_back(std::move(texture));
        }
        corvale::gl.glFinish();
    }
}

}  // namespace

BENCHMARK(managerLoad)->Name("Load64Textures/manager")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(plainLoop)->Name("Load64Textures/plain")->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char** argv) {
    return ostrel::bench::runWithRatios(argc, argv);
}
