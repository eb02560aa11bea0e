/*
 * Starts the engine in numbered steps: merges settings files from the executable's folder, the
 * per-user folder and the mounted folders, loads SDL, SDL2_image, FreeType and Wintab, creates the
 * window and the OpenGL context, reads the driver's capabilities, and builds the cadencer, timers,
 * fonts, shader cache and cursors. run drives a fixed-rate loop whose update polls events, calls
 * onUpdate and onRender, and swaps. Timers fire on SDL's thread and post events that the main
 * thread reads. Cursors loaded from files can fill system cursor slots; the application and each
 * such cursor keep links so either may go first.
 */
#include <corvale/core/application.h>

#include <corvale/core/crashhandler.h>
#include <corvale/core/locale.h>
#include <corvale/core/logger.h>
#include <corvale/core/sdlimage_loader.h>
#include <corvale/core/sysinfo.h>
#include <corvale/core/tablet.h>
#include <corvale/core/wintab.h>
#include <corvale/graphics/shaderprogram.h>
#include <corvale/graphics/shadersource.h>
#include <corvale/resource/sdlimage.h>
#include <corvale/text/fontmanager.h>

#include <ostrel/image/io/png.h>
#include <ostrel/memory/memory.h>
#include <ostrel/platform/file.h>
#include <ostrel/platform/process.h>

#include <SDL2/SDL_syswm.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

namespace corvale {

namespace {

using appsettings::Trust;

// The SDL functions the application calls: a library without one of them cannot
// run the engine, and none of them is ever called through a null pointer.
#define CORVALE_REQUIRED_SDL_FUNCTIONS(X)                                                                    \
    X(SDL_Init)                                                                                              \
    X(SDL_Quit)                                                                                              \
    X(SDL_GetError) X(SDL_SetHint) X(SDL_GetVersion) X(SDL_GetNumVideoDisplays) X(SDL_GetCurrentDisplayMode) \
        X(SDL_GetDisplayBounds) X(SDL_GetDesktopDisplayMode) X(SDL_CreateWindow) X(SDL_DestroyWindow)        \
            X(SDL_GetWindowDisplayIndex) X(SDL_GetWindowSize) X(SDL_GetWindowFlags) X(SDL_SetWindowSize)     \
                X(SDL_SetWindowPosition) X(SDL_MaximizeWindow) X(SDL_SetWindowFullscreen)                    \
                    X(SDL_GL_ResetAttributes) X(SDL_GL_SetAttribute) X(SDL_GL_CreateContext)                 \
                        X(SDL_GL_DeleteContext) X(SDL_GL_MakeCurrent) X(SDL_GL_GetProcAddress)               \
                            X(SDL_GL_GetDrawableSize) X(SDL_GL_SetSwapInterval) X(SDL_GL_SwapWindow)         \
                                X(SDL_PollEvent) X(SDL_GetTicks64) X(SDL_AddTimer) X(SDL_RemoveTimer)        \
                                    X(SDL_CreateSystemCursor) X(SDL_CreateColorCursor) X(SDL_SetCursor)      \
                                        X(SDL_FreeCursor) X(SDL_FreeSurface) X(SDL_RWFromConstMem)

// The X-macro expands one null test per listed name and returns the first missing one in list
// order, or nullptr when all are present.
const char* firstMissingSdlFunction() {
#define CORVALE_CHECK_FUNCTION(name) \
    if (sdl.name == nullptr) return #name;
    CORVALE_REQUIRED_SDL_FUNCTIONS(CORVALE_CHECK_FUNCTION)
#undef CORVALE_CHECK_FUNCTION
    return nullptr;
}

// SDL2_image counts as usable only when all four of these functions were found.
bool sdlImageUsable() {
    return sdlImage.IMG_Init != nullptr && sdlImage.IMG_Quit != nullptr && sdlImage.IMG_Load_RW != nullptr &&
           sdlImage.IMG_Linked_Version != nullptr;
}

bool freeTypeUsable() {
    return freeType.FT_Init_FreeType != nullptr && freeType.FT_Done_FreeType != nullptr &&
           freeType.FT_Library_Version != nullptr;
}

// SDL_GetError itself may be missing, and it or glGetString may give null; both helpers return an
// empty string then.
std::string sdlError() {
    const char* text = sdl.SDL_GetError != nullptr ? sdl.SDL_GetError() : nullptr;
    return text != nullptr ? text : "";
}

std::string glString(GLenum name) {
    const GLubyte* text = gl.glGetString(name);
    return text != nullptr ? reinterpret_cast<const char*>(text) : "";
}

// Only '/' separates: "a/b/c" gives "a/b", "c" gives "", and "/c" also gives "" because the slash
// is at position 0.
std::string directoryOf(std::string_view path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string_view::npos ? std::string() : std::string(path.substr(0, slash));
}

// Unknown codes give nullptr, and checkGLError then logs the number alone.
const char* glErrorName(GLenum error) {
    switch (error) {
        case GL_INVALID_ENUM:
            return "GL_INVALID_ENUM";
        case GL_INVALID_VALUE:
            return "GL_INVALID_VALUE";
        case GL_INVALID_OPERATION:
            return "GL_INVALID_OPERATION";
        case GL_INVALID_FRAMEBUFFER_OPERATION:
            return "GL_INVALID_FRAMEBUFFER_OPERATION";
        case GL_OUT_OF_MEMORY:
            return "GL_OUT_OF_MEMORY";
        default:
            return nullptr;
    }
}

}  // namespace

// ---------------------------------------------------------------------------------
// Cursor

Cursor::Cursor(ostrel::InputStream* stream, int hotX, int hotY, ostrel::Owner* owner)
    : Owner(owner), hotX(hotX), hotY(hotY) {
    // With no stream both the surface and the SDL cursor stay null, and setCursor and
    // replaceSystemCursor ignore such a cursor.
    if (stream == nullptr) return;
    // Through the texture road's checks: SDL2_image is handed no file they refuse.
    surface = sdlimage::loadSurface(*stream);
    if (surface != nullptr && sdl.SDL_CreateColorCursor != nullptr)
        cursor = sdl.SDL_CreateColorCursor(surface, hotX, hotY);
}

Cursor::~Cursor() {
    // replacing_ is set while this cursor fills a system slot; releasing gives the slot its
    // built-in cursor back before this one's SDL cursor is freed.
    if (replacing_ != nullptr) replacing_->releaseCursor(this);
    if (cursor != nullptr && sdl.SDL_FreeCursor != nullptr) sdl.SDL_FreeCursor(cursor);
    if (surface != nullptr && sdl.SDL_FreeSurface != nullptr) sdl.SDL_FreeSurface(surface);
}

// ---------------------------------------------------------------------------------
// Start-up

Application::Application(unsigned width, unsigned height, bool fullscreen, std::string_view title,
                         std::vector<std::string> args, std::string_view appDataFolder)
    : EventListener(nullptr, nullptr),
      args(std::move(args)),
      title(title),
      width(width),
      height(height),
      fullscreen(fullscreen) {
    // 1
    logger::minimumLevel = logLevel;
    // An empty executable folder skips the executable's settings file and its mount below, and is
    // logged as a warning.
    executablePath = ostrel::platform::executablePath();
    executableDirectory = directoryOf(executablePath);
    if (executableDirectory.empty()) logger::logWarning("Cannot find the executable's folder");
    appDataFolderName = appDataFolder;
    systemLocale = locale::systemLocale();
    selectedLocale = systemLocale;
    // 2
    vfs = ostrel::memory::New<VirtualFileSystem>();
    // The configuration exists before any step reads or merges settings into it.
    config = ostrel::memory::New<Configuration>(this);
    // 3 to 6
    readSettings();
    // 7
    loadTranslations();
    // 8 to 13
    loadLibraries();
    // 14
    initSdl();
    // 15, 16
    readWindowSettings();
    // 17
    if (sdlImageAvailable && sdlImage.IMG_Init(0x3F) == 0) {
        // A zero result marks SDL2_image unavailable, so the destructor skips IMG_Quit.
        logger::logWarning("Failed to init SDL2_Image");
        sdlImageAvailable = false;
    }
    // 18, 19, 20
    createWindow();
    // 21, 22
    createGlContext();
    // 23
    setFullscreen(fullscreen);
    // 24
    createEventManager();
    // 25
    logGlInformation();
    // 26
    initGlState();
    // 27 to 30
    queryGlCapabilities();
    // 31, 32
    createCadencerAndTimers();
    // 33
    initFreeType();
    // 34
    createFontManager();
    // 35
    setColorProfile();
    // 36
    createShaderCache();
    // 37
    createSystemCursors();
    // 38
    if (appsettings::boolean(*config, "hideConsole", false)) showConsole(false);
}

void Application::readSettings() {
    // 3: the executable's folder for both the presence test and the read.
    if (!executableDirectory.empty()) {
        StdDirFileSystem exeFolder(executableDirectory);
        const std::optional<bool> read =
            appsettings::mergeSettingsFile(*config, exeFolder, settingsFilename, Trust::trusted);
        if (read) settingsFileRead_ = true;
        if (read.value_or(false)) applyLogAndVfsSettings();
    }
    // 4
    logSystemInformation();
    // 5
    mountFileSystems();
    // 6: the mounted folders in mount order, the per-user folder trusted as the
    // executable's, vfs.mount's folders not.
    struct Source {
        std::string directory;
        Trust trust;
    };
    std::vector<Source> sources;
    // The executable's folder is merged a second time here, now in mount order with the others;
    // the per-user folder gets the same trust.
    if (!executableDirectory.empty()) sources.push_back({executableDirectory, Trust::trusted});
    if (!vfs->appDataFolder().empty()) sources.push_back({vfs->appDataFolder(), Trust::trusted});
    for (std::string& directory : appsettings::mountList(vfsMount))
        sources.push_back({directory, Trust::untrusted});
    for (const Source& source : sources) {
        StdDirFileSystem folder(source.directory);
        const std::optional<bool> read =
            appsettings::mergeSettingsFile(*config, folder, settingsFilename, source.trust);
        if (read) settingsFileRead_ = true;
        if (read.value_or(false)) applyLogAndVfsSettings();
    }
    // Warned only when no folder in either pass gave a result.
    if (!settingsFileRead_) logger::logWarning("No \"", settingsFilename, "\" found");
}

void Application::applyLogAndVfsSettings() {
    // Each setting falls back to its current value, so a file lacking a key keeps what earlier
    // files set.
    logger::enabled = appsettings::boolean(*config, "log.enabled", logger::enabled);
    logLevel = appsettings::logLevel(*config, logLevel);
    logger::minimumLevel = logLevel;
    logger::toStdout = appsettings::boolean(*config, "log.toStdout", logger::toStdout);
    // log.file is applied only when it holds a string.
    if (const DProperty* file = config->props->find("log.file");
        file != nullptr && file->type == DPropType::String)
        logger::setLogFile(file->data);
    logger::timestampTags = appsettings::boolean(*config, "log.timestampTags", logger::timestampTags);
    logger::levelTags = appsettings::boolean(*config, "log.levelTags", logger::levelTags);
    // Read again after the mounts, these change nothing any more.
    appDataFolderName = appsettings::text(*config, "vfs.appDataFolder", appDataFolderName);
    vfsMount = appsettings::text(*config, "vfs.mount", vfsMount);
}

void Application::logSystemInformation() {
    sysinfo::SystemInfo info;
    sysinfo::getSystemInfo(info);
    logger::logInfo("Corvale ", engineVersion);
    logger::logInfo("CPU architecture: ", sysinfo::architectureName(info.processorArchitecture));
    logger::logInfo("CPU cores: ", info.processorCount);
    logger::logInfo("OS: ", info.systemName, " ", info.systemVersion);
    logger::logInfo("System locale: ", systemLocale);
    logger::logInfo("Selected locale: ", selectedLocale);
}

void Application::mountFileSystems() {
    if (!executableDirectory.empty()) mountDirectory(executableDirectory);
    // The per-user folder is logged only when the file system resolved it to a non-empty path.
    if (!appDataFolderName.empty()) {
        vfs->setAppDataFolder(appDataFolderName);
        if (!vfs->appDataFolder().empty()) logger::logInfo("VFS: mount ", vfs->appDataFolder());
    }
    for (const std::string& directory : appsettings::mountList(vfsMount)) mountDirectory(directory);
    // The global file system is published only after every mount.
    application::setGlobalVFS(vfs);
}

void Application::loadTranslations() {
    localePath = appsettings::text(*config, "localePath", localePath);
    selectedLocale = appsettings::text(*config, "locale", selectedLocale);
    translation = ostrel::memory::New<Translation>(vfs, localePath, this);
    translation->load("en_US");
    // The selected locale is loaded after the en_US base and not loaded twice when it is en_US
    // itself.
    if (selectedLocale != "en_US") translation->load(selectedLocale);
}

void Application::loadLibraries() {
    // 8: the paths, only from the trusted files (mergeSettingsFile saw to that).
    sdlPath = appsettings::text(*config, "SDL2.path", sdlPath);
    sdlImagePath = appsettings::text(*config, "SDL2Image.path", sdlImagePath);
    freeTypePath = appsettings::text(*config, "FreeType.path", freeTypePath);
    // Each library path is resolved against the executable's folder.
    const std::string sdlFile = appsettings::resolveLibraryPath(sdlPath, executableDirectory);
    const std::string sdlImageFile = appsettings::resolveLibraryPath(sdlImagePath, executableDirectory);
    const std::string freeTypeFile = appsettings::resolveLibraryPath(freeTypePath, executableDirectory);
    // 9
    loadSdlAtStartUp(sdlFile);
    // Any missing SDL function ends the program, naming the first one missing.
    if (const char* missing = firstMissingSdlFunction())
        crashhandler::exitWithError(std::string("Error: SDL library lacks ") + missing +
                                    ". Please, install SDL 2.30 or higher");
    // SDL_GetVersion is in the required list, so this call never goes through a null pointer.
    sdl.SDL_GetVersion(&sdlVersion);
    // 10
    sdlImageAvailable = loadSdlImageAtStartUp(sdlImageFile) && sdlImageUsable();
    // 11
    freeTypeAvailable = loadFreeTypeAtStartUp(freeTypeFile) && freeTypeUsable();
    // 12
    const LibraryLoadResult tablet = wintab::loadWintab();
    // Only a full load counts as available; the two failure kinds log different warnings.
    tabletInterfaceAvailable_ = tablet == LibraryLoadResult::loaded;
    if (tablet == LibraryLoadResult::missingFunctions)
        logger::logWarning("Failed to load some Wintab functions");
    if (tablet == LibraryLoadResult::noLibrary) logger::logWarning("Wintab library is not found");
    // 13
    if (sdlImageAvailable) {
        // A null version leaves sdlImageVersion as it was before it is logged.
        if (const SDL_version* version = sdlImage.IMG_Linked_Version()) sdlImageVersion = *version;
    }
    logger::logInfo("SDL_Image version: ", unsigned{sdlImageVersion.major}, ".",
                    unsigned{sdlImageVersion.minor}, ".", unsigned{sdlImageVersion.patch});
    hiDPI = appsettings::boolean(*config, "window.hiDPI", hiDPI);
    // The hint is set before SDL_Init in step 14.
    if (hiDPI) sdl.SDL_SetHint("SDL_WINDOWS_DPI_SCALING", "1");
}

void Application::initSdl() {
    // SDL_Init failing ends the program with SDL's message.
    if (sdl.SDL_Init(sdlInitMask) != 0) crashhandler::exitWithError("Failed to init SDL: " + sdlError());
    numDisplays = sdl.SDL_GetNumVideoDisplays();
    // A negative count is an error; 0 is kept as the display count for the settings below.
    if (numDisplays < 0) {
        logger::logError("SDL_GetNumVideoDisplays failed");
        numDisplays = 0;
    }
}

void Application::readWindowSettings() {
    // The configured display index is read with the number of displays found.
    displayIndex = appsettings::displayIndex(*config, displayIndex, numDisplays);
    // Both coordinates start as the centred position on the chosen display; window.x and window.y
    // may replace them.
    windowX = appsettings::windowPosCentredMask | int(displayIndex);
    windowY = windowX;
    width = appsettings::unsignedNumber(*config, "window.width", width);
    height = appsettings::unsignedNumber(*config, "window.height", height);
    windowX = appsettings::windowPosition(*config, "window.x", windowX, displayIndex);
    windowY = appsettings::windowPosition(*config, "window.y", windowY, displayIndex);
    windowMaximized = appsettings::boolean(*config, "window.maximized", windowMaximized);
    windowMinimized = appsettings::boolean(*config, "window.minimized", windowMinimized);
    windowResizable = appsettings::boolean(*config, "window.resizable", windowResizable);
    windowBorderless = appsettings::boolean(*config, "window.borderless", windowBorderless);
    title = appsettings::text(*config, "window.title", title);
    fullscreen = appsettings::boolean(*config, "fullscreen", fullscreen);
    if (appsettings::boolean(*config, "fullscreenWindowed", false)) {
        // Zero sizes are filled below from the display bounds, since fullscreen is now false:
        // bounds of 1920×1080 give a borderless 1920×1080 window.
        width = 0;
        height = 0;
        windowBorderless = true;
        fullscreen = false;
    }
    // 16
    SDL_DisplayMode mode{};
    if (sdl.SDL_GetCurrentDisplayMode(int(displayIndex), &mode) == 0) {
        displayModeWidth = mode.w;
        displayModeHeight = mode.h;
    }
    SDL_Rect bounds{};
    if (sdl.SDL_GetDisplayBounds(int(displayIndex), &bounds) == 0) {
        displayBoundsWidth = bounds.w;
        displayBoundsHeight = bounds.h;
    }
    // A zero size takes the display mode's size for exclusive fullscreen and the display bounds
    // otherwise.
    if (width == 0) width = unsigned(fullscreen ? displayModeWidth : displayBoundsWidth);
    if (height == 0) height = unsigned(fullscreen ? displayModeHeight : displayBoundsHeight);
}

void Application::createWindow() {
    // 18
    hdrOutput = appsettings::boolean(*config, "window.HDROutput", hdrOutput);
    sdl.SDL_GL_ResetAttributes();
    sdl.SDL_GL_SetAttribute(SDL_GL_ACCELERATED_VISUAL, 1);
    sdl.SDL_GL_SetAttribute(SDL_GL_CONTEXT_FLAGS, 0);
    sdl.SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    // The required OpenGL version is requested with a core, forward-compatible profile; the later
    // CONTEXT_FLAGS call overrides the 0 set above it.
    sdl.SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, requiredGlVersion.major);
    sdl.SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, requiredGlVersion.minor);
    sdl.SDL_GL_SetAttribute(SDL_GL_CONTEXT_FLAGS, SDL_GL_CONTEXT_FORWARD_COMPATIBLE_FLAG);
    // HDR output asks for floating-point buffers; otherwise an sRGB-capable framebuffer.
    if (hdrOutput)
        sdl.SDL_GL_SetAttribute(SDL_GL_FLOATBUFFERS, 1);
    else
        sdl.SDL_GL_SetAttribute(SDL_GL_FRAMEBUFFER_SRGB_CAPABLE, 1);
    sdl.SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    sdl.SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
    sdl.SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 8);
    // 19
    Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_SHOWN;
    if (windowResizable) flags |= SDL_WINDOW_RESIZABLE;
    if (windowMaximized) flags |= SDL_WINDOW_MAXIMIZED;
    if (windowMinimized) flags |= SDL_WINDOW_MINIMIZED;
    if (windowBorderless) flags |= SDL_WINDOW_BORDERLESS;
    if (hiDPI) flags |= SDL_WINDOW_ALLOW_HIGHDPI;
    window = sdl.SDL_CreateWindow(title.c_str(), windowX, windowY, int(width), int(height), flags);
    // A window that cannot be created ends the program.
    if (window == nullptr) crashhandler::exitWithError("Failed to create window: " + sdlError());
    logger::logInfo("Number of displays: ", numDisplays);
    const int windowDisplay = sdl.SDL_GetWindowDisplayIndex(window);
    // The display the window actually landed on replaces the configured one when SDL reports it.
    if (windowDisplay >= 0) displayIndex = std::uint32_t(windowDisplay);
    logger::logInfo("Selected display index: ", displayIndex);
    logger::logInfo("Display resolution: ", displayModeWidth, "x", displayModeHeight);
    int w = 0;
    int h = 0;
    sdl.SDL_GetWindowSize(window, &w, &h);
    // The window's actual size replaces the requested one, e.g. after SDL_WINDOW_MAXIMIZED.
    width = unsigned(w);
    height = unsigned(h);
    logger::logInfo("Window size: ", width, "x", height);
    // 20
    stereoRendering_ = appsettings::boolean(*config, "stereoRendering", stereoRendering_);
    // Stereo rendering uses a fixed 1080×1080 drawable instead of asking SDL for the window's.
    if (stereoRendering_) {
        drawableWidth = 1080;
        drawableHeight = 1080;
    } else {
        sdl.SDL_GL_GetDrawableSize(window, &drawableWidth, &drawableHeight);
    }
    logger::logInfo("Window drawable size: ", drawableWidth, "x", drawableHeight);
    // Drawable height over window height: 2160 over 1080 gives 2; a zero window height gives 1.
    pixelRatio = height != 0 ? float(drawableHeight) / float(height) : 1.0f;
    logger::logInfo("Pixel ratio: ", pixelRatio);
}

void Application::createGlContext() {
    glContext = sdl.SDL_GL_CreateContext(window);
    if (glContext == nullptr) crashhandler::exitWithError("Failed to create OpenGL context: " + sdlError());
    // The context is made current before GL functions are loaded in step 22.
    sdl.SDL_GL_MakeCurrent(window, glContext);
    swapInterval = appsettings::signedNumber(*config, "vsync", swapInterval);
    sdl.SDL_GL_SetSwapInterval(swapInterval);
    // 22
    loadGlFunctionsAtStartUp();
}

void Application::createEventManager() {
    // The event manager is created with the application as owner, and the application listens to
    // it through setEventManager.
    events = ostrel::memory::New<EventManager>(*this, window, this);
    setEventManager(events);
    events->keyRepeat = appsettings::boolean(*config, "events.keyRepeat", events->keyRepeat);
    events->controllerAxisThreshold = appsettings::unsignedNumber(*config, "events.controllerAxisThreshold",
                                                                  events->controllerAxisThreshold);
    events->graphicsTablet().enabled =
        appsettings::boolean(*config, "events.graphicsTablet.enabled", events->graphicsTablet().enabled);
}

WindowMetrics Application::windowMetrics() const {
    return {int(width), int(height), drawableWidth, drawableHeight, displayModeWidth, displayModeHeight};
}

void Application::windowSizeChanged(int w, int h) {
    // Negative sizes clamp to 0 rather than wrapping to huge unsigned values.
    width = unsigned(std::max(0, w));
    height = unsigned(std::max(0, h));
}

void Application::drawableSizeChanged(int w, int h) {
    drawableWidth = w;
    drawableHeight = h;
}

void Application::logGlInformation() {
    logger::logInfo("OpenGL version: ", glString(GL_VERSION));
    logger::logInfo("OpenGL vendor: ", glString(GL_VENDOR));
    logger::logInfo("OpenGL renderer: ", glString(GL_RENDERER));
    GLint red = 0, green = 0, blue = 0, alpha = 0, depth = 0, stencil = 0;
    // Queries the attachment parameters of the framebuffer bound at start-up; GL_BACK_LEFT,
    // GL_DEPTH and GL_STENCIL name its attachments.
    const auto attachment = [](GLenum attachmentName, GLenum parameter) {
        GLint value = 0;
        gl.glGetFramebufferAttachmentParameteriv(GL_FRAMEBUFFER, attachmentName, parameter, &value);
        return value;
    };
    red = attachment(GL_BACK_LEFT, GL_FRAMEBUFFER_ATTACHMENT_RED_SIZE);
    green = attachment(GL_BACK_LEFT, GL_FRAMEBUFFER_ATTACHMENT_GREEN_SIZE);
    blue = attachment(GL_BACK_LEFT, GL_FRAMEBUFFER_ATTACHMENT_BLUE_SIZE);
    alpha = attachment(GL_BACK_LEFT, GL_FRAMEBUFFER_ATTACHMENT_ALPHA_SIZE);
    backBufferEncoding = attachment(GL_BACK_LEFT, GL_FRAMEBUFFER_ATTACHMENT_COLOR_ENCODING);
    depth = attachment(GL_DEPTH, GL_FRAMEBUFFER_ATTACHMENT_DEPTH_SIZE);
    stencil = attachment(GL_STENCIL, GL_FRAMEBUFFER_ATTACHMENT_STENCIL_SIZE);
    logger::logInfo("Back buffer format: ", red, " ", green, " ", blue, " ", alpha, " ",
                    backBufferEncoding == GL_SRGB ? "sRGB" : "linear");
    logger::logInfo("Depth/stencil buffer format: depth ", depth, ", stencil ", stencil);
    GLint value = 0;
    gl.glGetIntegerv(GL_MAX_TEXTURE_IMAGE_UNITS, &value);
    logger::logInfo("GL_MAX_TEXTURE_IMAGE_UNITS: ", value);
    gl.glGetIntegerv(GL_MAX_TEXTURE_SIZE, &value);
    logger::logInfo("GL_MAX_TEXTURE_SIZE: ", value);
    // The extension list is rebuilt from scratch; null names are skipped, and hasExtension
    // searches the list linearly.
    GLint count = 0;
    gl.glGetIntegerv(GL_NUM_EXTENSIONS, &count);
    extensions.clear();
    for (GLint i = 0; i < count; ++i) {
        const GLubyte* name = gl.glGetStringi(GL_EXTENSIONS, GLuint(i));
        if (name != nullptr) extensions.emplace_back(reinterpret_cast<const char*>(name));
    }
    logger::logInfo("GL_ARB_texture_compression_bptc: ", hasExtension("GL_ARB_texture_compression_bptc"));
}

bool Application::hasExtension(std::string_view name) const {
    return std::find(extensions.begin(), extensions.end(), name) != extensions.end();
}

void Application::initGlState() {
    // A pack alignment of 1 lets glReadPixels write RGB rows with no padding, which captureScreen
    // relies on.
    gl.glPixelStorei(GL_PACK_ALIGNMENT, 1);
    gl.glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    gl.glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    gl.glClearDepth(1.0);
    // The scissor test is on for the whole run.
    gl.glEnable(GL_SCISSOR_TEST);
    gl.glDepthFunc(GL_LESS);
    gl.glEnable(GL_DEPTH_TEST);
    gl.glEnable(GL_POLYGON_OFFSET_FILL);
    gl.glCullFace(GL_BACK);
    gl.glEnable(GL_TEXTURE_CUBE_MAP_SEAMLESS);
    gl.glEnable(GL_LINE_SMOOTH);
    // The cleared frame is swapped once so the window shows black before the first render.
    gl.glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    sdl.SDL_GL_SwapWindow(window);
}

void Application::queryGlCapabilities() {
    // 27
    GLint count = 0;
    gl.glGetIntegerv(GL_NUM_COMPRESSED_TEXTURE_FORMATS, &count);
    if (count > 0) {
        // The vector is sized to the count before the driver fills it.
        compressedTextureFormats.assign(std::size_t(count), 0);
        gl.glGetIntegerv(GL_COMPRESSED_TEXTURE_FORMATS, compressedTextureFormats.data());
    }
    // 28
    const bool anisotropy = hasExtension("GL_EXT_texture_filter_anisotropic");
    logger::logInfo("GL_EXT_texture_filter_anisotropic: ", anisotropy);
    if (anisotropy) {
        GLfloat driverMaximum = 0.0f;
        gl.glGetFloatv(GL_MAX_TEXTURE_MAX_ANISOTROPY, &driverMaximum);
        logger::logInfo("GL_MAX_TEXTURE_MAX_ANISOTROPY_EXT: ", driverMaximum);
        // The configured maximum is capped by the driver's: 16 against a driver maximum of 8 gives
        // 8.
        maxAnisotropy = std::min(maxAnisotropy, driverMaximum);
        anisotropicFiltering = appsettings::boolean(*config, "gl.anisotropicFiltering", anisotropicFiltering);
        defaultTextureAnisotropy = appsettings::defaultTextureAnisotropy(*config, maxAnisotropy);
    } else {
        // Without the extension filtering stays off and both anisotropy values are 1.
        anisotropicFiltering = false;
        maxAnisotropy = 1.0f;
        defaultTextureAnisotropy = 1.0f;
    }
    // Textures read these values through the global settings.
    application::setGlobalTextureSettings({anisotropicFiltering, defaultTextureAnisotropy, maxAnisotropy});
    // 29
    gl.glGetIntegerv(GL_MAX_SUBROUTINES, &maxSubroutines);
    logger::logInfo("GL_MAX_SUBROUTINES: ", maxSubroutines);
    std::array<GLint, 3> workGroupCount{};
    // Count and size are queried for each of the three work-group dimensions.
    for (GLuint i = 0; i < 3; ++i) {
        gl.glGetIntegeri_v(GL_MAX_COMPUTE_WORK_GROUP_COUNT, i, &workGroupCount[i]);
        gl.glGetIntegeri_v(GL_MAX_COMPUTE_WORK_GROUP_SIZE, i, &maxComputeWorkGroupSize[i]);
    }
    logger::logInfo("GL_MAX_COMPUTE_WORK_GROUP_COUNT: ", workGroupCount);
    logger::logInfo("GL_MAX_COMPUTE_WORK_GROUP_SIZE: ", maxComputeWorkGroupSize);
    // 30
    glDebugOutput = appsettings::boolean(*config, "gl.debugOutput", glDebugOutput);
    if (glDebugOutput) {
        // Debug output needs GL_KHR_debug; the callback receives this application as userParam.
        if (hasExtension("GL_KHR_debug")) {
            gl.glEnable(GL_DEBUG_OUTPUT);
            gl.glDebugMessageCallback(&Application::glDebugCallback, this);
        } else {
            logger::logWarning("GL_KHR_debug is not supported, debug output is not available");
        }
    }
}

void Application::createCadencerAndTimers() {
    // An updatesPerSecond of 0 takes the display's refresh rate, or 60 when the rate is unknown.
    updatesPerSecond = appsettings::updatesPerSecond(*config, updatesPerSecond);
    refreshRate = displayRefreshRate(60);
    if (updatesPerSecond == 0) updatesPerSecond = refreshRate;
    logger::logInfo("Display refresh rate: ", refreshRate, " Hz");
    logger::logInfo("Updates per second: ", updatesPerSecond);
    cadencer = ostrel::memory::New<Cadencer>(this, updatesPerSecond, this);
    // 32
    maxTimersCount = appsettings::maxTimersCount(*config, maxTimersCount);
    logger::logInfo("Maximum timers count: ", maxTimersCount);
    // SDL's callback reaches the table through onTimerFired, which a subclass may override.
    timers = std::make_unique<TimerTable>(
        maxTimersCount, TimerBackend{sdl.SDL_AddTimer, sdl.SDL_RemoveTimer},
        TimerEventSink{
            this,
            [](void* app, SDL_TimerID id, std::int32_t code) {
                // Both lambdas cast the sink's context back to this application.
                static_cast<Application*>(app)->postTimerEvent(id, code);
            },
            [](void* app, std::int64_t index) { static_cast<Application*>(app)->onTimerFired(index); }});
}

void Application::initFreeType() {
    if (!freeTypeAvailable) return;
    // A failed init marks FreeType unavailable and clears the library, so fonts get null and the
    // destructor skips FT_Done_FreeType.
    if (freeType.FT_Init_FreeType(&freeTypeLibrary) != 0) {
        logger::logError("FT_Init_FreeType failed");
        freeTypeAvailable = false;
        freeTypeLibrary = nullptr;
        return;
    }
    freeType.FT_Library_Version(freeTypeLibrary, &freeTypeVersion[0], &freeTypeVersion[1],
                                &freeTypeVersion[2]);
    logger::logInfo("FreeType version: ", freeTypeVersion[0], ".", freeTypeVersion[1], ".",
                    freeTypeVersion[2]);
}

void Application::createFontManager() {
    fontSansPath = appsettings::text(*config, "font.sans", fontSansPath);
    fontMonospacePath = appsettings::text(*config, "font.monospace", fontMonospacePath);
    fontSize = appsettings::unsignedNumber(*config, "font.size", fontSize);
    // Fonts loaded as assets open their faces with the application's library.
    FT_Library library = freeTypeAvailable ? freeTypeLibrary : nullptr;
    setFreeTypeLibrary(library);
    FontSettings settings;
    settings.library = library;
    settings.fileSystem = vfs;
    settings.pixelRatio = pixelRatio;
    settings.sansPath = fontSansPath;
    settings.monospacePath = fontMonospacePath;
    settings.size = fontSize;
    fontManager = ostrel::memory::New<FontManager>(settings, this);
}

void Application::setColorProfile() {
    bool unknown = false;
    // The raw name is read only for the error message when the profile is unknown.
    const std::string name = appsettings::text(*config, "gl.outputColorProfile", "");
    outputColorProfile = appsettings::outputColorProfile(*config, outputColorProfile, unknown);
    if (unknown) logger::logError("Unsupported output color profile: ", name);
    logger::logInfo("Output color profile: ", appsettings::colorProfileName(outputColorProfile));
    // The profile reaches shaders as its numeric value.
    shader::setGlobalDefine("CORVALE_OUTPUT_COLOR_PROFILE",
                            std::to_string(std::uint32_t(outputColorProfile)));
    if (hdrOutput) shader::setGlobalDefine("CORVALE_HDR_OUTPUT", "1");
}

void Application::createShaderCache() {
    shaderCacheEnabled = appsettings::boolean(*config, "gl.shaderCache.enabled", shaderCacheEnabled);
    shaderCachePath = appsettings::text(*config, "gl.shaderCache.path", shaderCachePath);
    shaderCache = ostrel::memory::New<ShaderCache>(vfs, shaderCachePath, this);
    shaderCache->enabled = shaderCacheEnabled;
    application::setGlobalShaderCache(shaderCache);
    logger::logInfo("Shader cache enabled: ", shaderCacheEnabled);
    if (shaderCacheEnabled) logger::logInfo("Shader cache path: ", shaderCachePath);
}

void Application::createSystemCursors() {
    // Both arrays start with the same built-in cursor: systemCursors may be replaced,
    // builtInCursors_ keeps the one to restore and free.
    for (int i = 0; i < numSystemCursors; ++i)
        builtInCursors_[i] = systemCursors[i] = sdl.SDL_CreateSystemCursor(SDL_SystemCursor(i));
}

// ---------------------------------------------------------------------------------
// Shutdown

void Application::releaseOwnedObjects() {
    // No timer may post into the event manager once it is gone...
    stopTimers();
    // ...nor the driver's debug messages, which are written at once from now on.
    if (glDebugOutput && glContext != nullptr && hasExtension("GL_KHR_debug"))
        gl.glDebugMessageCallback(&Application::glDebugCallback, nullptr);
    // The global shader cache is cleared only if it is still this application's.
    if (application::globalShaderCache() == shaderCache) application::setGlobalShaderCache(nullptr);
    clearOwnedObjects();
}

Application::~Application() {
    // Runs first so timers and the debug callback stop before the objects they post into are torn
    // down.
    releaseOwnedObjects();
    application::setGlobalTextureSettings({});
    fontManager = nullptr;
    setEventManager(nullptr);
    events = nullptr;
    shaderCache = nullptr;
    cadencer = nullptr;
    translation = nullptr;
    config = nullptr;
    compressedTextureFormats.clear();
    // GL functions are unloaded before their context is deleted.
    if (glContext != nullptr) {
        unloadGlFunctions();
        sdl.SDL_GL_DeleteContext(glContext);
        glContext = nullptr;
    }
    // A cursor that outlives the application no longer reaches back into it.
    for (Cursor* cursor : replacements_)
        if (cursor != nullptr) cursor->replacing_ = nullptr;
    // Only built-in cursors are freed here; replacement SDL cursors are freed by their Cursor
    // objects.
    for (SDL_Cursor*& cursor : builtInCursors_) {
        if (cursor != nullptr) sdl.SDL_FreeCursor(cursor);
        cursor = nullptr;
    }
    systemCursors.fill(nullptr);
    if (window != nullptr) sdl.SDL_DestroyWindow(window);
    window = nullptr;
    // sdlImageAvailable is false after a failed IMG_Init, so IMG_Quit follows only a successful
    // one.
    if (sdlImageAvailable) sdlImage.IMG_Quit();
    if (sdl.SDL_Quit != nullptr) sdl.SDL_Quit();
    extensions.clear();
    // The global FreeType library is cleared only if it is still this one.
    if (corvale::freeTypeLibrary() == freeTypeLibrary) setFreeTypeLibrary(nullptr);
    if (freeTypeAvailable && freeTypeLibrary != nullptr) freeType.FT_Done_FreeType(freeTypeLibrary);
    freeTypeLibrary = nullptr;
    logger::freeLogBuffer();
    // Likewise the global file system, before the file system is deleted.
    if (application::globalVFS() == vfs) application::setGlobalVFS(nullptr);
    if (vfs != nullptr) ostrel::memory::Delete(vfs);
    vfs = nullptr;
    // SDL's timer thread has ended with SDL_Quit: no callback can reach the table.
    timers.reset();
    logger::logInfo("Exit Corvale application");
}

// ---------------------------------------------------------------------------------
// The loop

void Application::run() {
    // Pairs with the stopTimers call after the loop.
    timers->reopen();
    // The loop continues while events->running is set; each step refreshes the event manager's
    // timer and hands its deltaTime on.
    runFixedRateLoop(
        *cadencer, [this] { return events->running; },
        [this] {
            events->updateTimer();
            return events->deltaTime;
        });
    // What comes after the loop is the application's end as a rule: the timers
    // stop now, before a subclass's destructor takes its members down under an
    // onTimerFired override.
    stopTimers();
}

void Application::update(Time t) {
    // The event manager polls first, so timer events posted from SDL's thread are processed here
    // before onUpdate and onRender.
    events->update();
    processEvents(true);
    onUpdate(t);
    onRender();
    sdl.SDL_GL_SwapWindow(window);
}

void Application::exit() {
    events->exit();
}

void Application::onUserCommand(std::int32_t code, void*) {
    // The user command -1 ends the loop; other codes are ignored.
    if (code == -1) exit();
}

void Application::postTimerEvent(SDL_TimerID id, std::int32_t code) {
    // On SDL's timer thread; the event manager's deferred list takes posts from any thread.
    Event event;
    event.type = EventType::Timer;
    event.timerId = id;
    event.userCode = code;
    events->postEvent(event);
}

// ---------------------------------------------------------------------------------
// Timers

SDL_TimerID Application::addTimer(double seconds, std::int32_t userCode, bool repeat) {
    return timers->addTimer(seconds, userCode, repeat);
}

bool Application::removeTimer(SDL_TimerID id) {
    return timers->removeTimer(id);
}

std::uint32_t Application::timerCount() {
    return timers->timerCount();
}

void Application::onTimerFired(std::int64_t index) {
    // Posts the timer event through postTimerEvent.
    timers->onTimerFired(index);
}

void Application::stopTimers() {
    // Null-checked because the timer table exists only from step 31 on.
    if (timers) timers->stopAll();
}

// ---------------------------------------------------------------------------------
// Services

void Application::setWindowSize(unsigned w, unsigned h) {
    sdl.SDL_SetWindowSize(window, int(w), int(h));
}

void Application::centerWindow() {
    sdl.SDL_SetWindowPosition(window, appsettings::windowPosCentredMask, appsettings::windowPosCentredMask);
}

void Application::maximizeWindow() {
    sdl.SDL_MaximizeWindow(window);
}

void Application::setFullscreen(bool on) {
    fullscreen = on;
    // fullscreen records the request even though SDL's result is not checked.
    sdl.SDL_SetWindowFullscreen(window, on ? SDL_WINDOW_FULLSCREEN : 0);
}

bool Application::isMinimized() {
    return (sdl.SDL_GetWindowFlags(window) & SDL_WINDOW_MINIMIZED) != 0;
}

bool Application::hasInputFocus() {
    return (sdl.SDL_GetWindowFlags(window) & SDL_WINDOW_INPUT_FOCUS) != 0;
}

void Application::setSystemCursor(int index) {
    // An index out of range or a null slot is ignored.
    if (index < 0 || index >= numSystemCursors || systemCursors[index] == nullptr) return;
    sdl.SDL_SetCursor(systemCursors[index]);
}

Cursor* Application::loadCursor(std::string_view fileName, int hotX, int hotY) {
    // openFile logs a missing file and gives null; a cursor object is still returned, with a null
    // SDL cursor, and the stream is deleted once the constructor has read it.
    ostrel::InputStream* stream = openFile(fileName);
    auto* cursor = ostrel::memory::New<Cursor>(stream, hotX, hotY, this);
    if (stream != nullptr) ostrel::memory::Delete(stream);
    return cursor;
}

void Application::setCursor(Cursor* cursor) {
    if (cursor != nullptr && cursor->cursor != nullptr) sdl.SDL_SetCursor(cursor->cursor);
}

void Application::replaceSystemCursor(int index, Cursor* cursor) {
    if (index < 0 || index >= numSystemCursors || cursor == nullptr || cursor->cursor == nullptr) return;
    // The shape's slot now names the cursor object's SDL cursor, which that
    // object frees, giving the slot back its built-in one; that one is freed at
    // shutdown.
    Cursor* const previous = std::exchange(replacements_[index], cursor);
    systemCursors[index] = cursor->cursor;
    cursor->replacing_ = this;
    if (previous != nullptr &&
        std::find(replacements_.begin(), replacements_.end(), previous) == replacements_.end())
        previous->replacing_ = nullptr;
    sdl.SDL_SetCursor(cursor->cursor);
}

void Application::releaseCursor(Cursor* cursor) {
    // Every slot the cursor fills gets its built-in cursor back.
    for (int i = 0; i < numSystemCursors; ++i) {
        if (replacements_[i] != cursor) continue;
        replacements_[i] = nullptr;
        systemCursors[i] = builtInCursors_[i];
    }
}

std::uint32_t Application::displayRefreshRate(std::uint32_t fallback) {
    // The window's current display, or the configured index before the window exists.
    const int display = window != nullptr ? sdl.SDL_GetWindowDisplayIndex(window) : int(displayIndex);
    SDL_DisplayMode mode{};
    // An unknown display, a failed query or a rate of 0 gives the fallback.
    if (display < 0 || sdl.SDL_GetDesktopDisplayMode(display, &mode) != 0 || mode.refresh_rate <= 0)
        return fallback;
    return std::uint32_t(mode.refresh_rate);
}

std::uint32_t Application::matchUpdateRateToDisplay(std::uint32_t fallback) {
    const std::uint32_t rate = displayRefreshRate(fallback);
    // The cadencer is retuned to the rate it returns.
    cadencer->setFrequency(rate);
    return rate;
}

void Application::copyFramebufferToTexture(GLuint texture) {
    gl.glBindTexture(GL_TEXTURE_2D, texture);
    // Copies a drawable-sized region from the read framebuffer into level 0 at the origin; the
    // texture must be at least that large.
    gl.glCopyTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 0, 0, drawableWidth, drawableHeight);
    gl.glBindTexture(GL_TEXTURE_2D, 0);
}

ostrel::ImagePtr<> Application::captureScreen() {
    // Rows are packed at 3 bytes per pixel: 1366 wide gives 4098 bytes, not a multiple of 4, so
    // the pack alignment is set to 1 again here.
    const std::size_t rowBytes = std::size_t(drawableWidth) * 3;
    std::vector<std::uint8_t> pixels(rowBytes * std::size_t(drawableHeight));
    gl.glPixelStorei(GL_PACK_ALIGNMENT, 1);
    gl.glReadPixels(0, 0, drawableWidth, drawableHeight, GL_RGB, GL_UNSIGNED_BYTE, pixels.data());
    ostrel::ImageFactory factory;
    ostrel::ImagePtr<> image =
        factory.createImage(std::uint32_t(drawableWidth), std::uint32_t(drawableHeight), 3, 8, 1);
    // A null or too small image is returned unfilled.
    if (image == nullptr || image->data().size() < pixels.size()) return image;
    std::uint8_t* out = image->data().data();
    // OpenGL's rows run bottom-up: image row y takes row drawableHeight - 1 - y.
    for (int y = 0; y < drawableHeight; ++y)
        std::memcpy(out + std::size_t(y) * rowBytes,
                    pixels.data() + std::size_t(drawableHeight - 1 - y) * rowBytes, rowBytes);
    return image;
}

void Application::takeScreenshot(std::string_view baseName) {
    // The base name is checked with the first suffix appended.
    if (!isConfinedPath(std::string(baseName) + "0.png")) {
        logger::logError("Screenshot name \"", baseName, "\" is not a path inside the current folder");
        return;
    }
    ostrel::ImagePtr<> image = captureScreen();
    if (image == nullptr) return;
    std::string name;
    ostrel::OutputStream* out = nullptr;
    // The counter also advances past the name written, so the next screenshot starts at the
    // following number.
    for (; out == nullptr; ++screenshotCounter) {
        name = std::string(baseName) + std::to_string(screenshotCounter) + ".png";
        if (fileExists(name)) continue;
        // Only a new file: a name taken since the check, or by a link (which is not
        // followed, so the picture cannot land outside the folder), moves on to the
        // next number.
        out = vfs->base().openForOutput(name, ostrel::FileOpenFlags::exclusive);
        const auto path = ostrel::platform::nativePath(name);
        // Any failure other than a name already taken stops the screenshot.
        if (out == nullptr && !(path && ostrel::platform::nameTaken(*path))) {
            logger::logError("Cannot write screenshot ", name);
            return;
        }
    }
    // savePNG gives a success flag and an error message.
    const auto result = ostrel::png::savePNG(*image, *out);
    ostrel::memory::Delete(out);
    if (!result.first) logger::logError(result.second);
}

void Application::mountFileSystem(ostrel::ReadOnlyFileSystem* fileSystem) {
    vfs->mount(fileSystem);
    logger::logInfo("VFS: mount a filesystem");
}

void Application::mountDirectory(std::string_view directory) {
    vfs->mountDirectory(directory);
    // "." is logged as the working directory.
    if (directory == ".")
        logger::logInfo("VFS: mount working directory");
    else
        logger::logInfo("VFS: mount ", directory);
}

ostrel::InputStream* Application::openFile(std::string_view path) {
    // Both a missing file and one that fails to open are logged as not found.
    if (vfs->exists(path)) {
        if (ostrel::InputStream* stream = vfs->openForInput(path)) return stream;
    }
    logger::logError(path, " is not found");
    return nullptr;
}

bool Application::fileExists(std::string_view path) {
    return vfs->exists(path);
}

ostrel::FileStatus Application::fileStat(std::string_view path) {
    ostrel::FileStatus status{};
    // The status stays zeroed when stat fails.
    vfs->stat(path, status);
    return status;
}

void Application::showConsole(bool) {
    // The console belongs to the terminal that started the program on this system.
}

std::uintptr_t Application::nativeWindowHandle() {
    return reinterpret_cast<std::uintptr_t>(events->nativeWindowHandle);
}

void Application::checkGLError() {
    // Reads and logs one error per call.
    const GLenum error = gl.glGetError();
    if (error == GL_NO_ERROR) return;
    if (const char* name = glErrorName(error))
        logger::logDebug("OpenGL error ", error, ": ", name);
    else
        logger::logDebug("OpenGL error ", error);
}

void APIENTRY Application::glDebugCallback(GLenum, GLenum, GLuint, GLenum severity, GLsizei length,
                                           const GLchar* message, const void* userParam) {
    // Notifications and null messages are dropped.
    if (severity == GL_DEBUG_SEVERITY_NOTIFICATION || message == nullptr) return;
    const std::string_view text =
        length < 0 ? std::string_view(message) : std::string_view(message, std::size_t(length));
    if (severity == GL_DEBUG_SEVERITY_HIGH) {
        // Written now: the process ends before any later update could write it.
        logger::logFatalError(text);
        std::fflush(nullptr);
        std::_Exit(1);
    }
    // Written by the main thread at its next update; the event manager copies the text.
    auto* app = static_cast<const Application*>(userParam);
    // userParam is null after releaseOwnedObjects resets the callback, so those messages are
    // logged directly.
    if (app != nullptr && app->events != nullptr)
        app->events->postLogEvent(std::int32_t(logger::LogLevel::Debug), text);
    else
        logger::logDebug(text);
}

}  // namespace corvale
