#pragma once
// The shell of every program built on the engine. The constructor performs the
// whole start-up in one fixed order (settings, log, virtual file system,
// translations, the run-time libraries, SDL, the window and its OpenGL 4.3 core
// context, the event manager, the initial OpenGL state, the cadencer and the timer
// table, fonts, the output colour profile, the shader program cache and the system
// cursors); run() is the main loop; the destructor takes everything down again in
// the reverse dependencies' order. Fatal conditions end the process through the
// crash handler's fatal exit.
//
// Settings files: "settings.conf" of the executable's folder is read first; after
// the mounts, the files of the executable's folder, the per-user folder and the
// vfs.mount folders in that order, later keys replacing earlier ones. The keys that
// choose a library to load, a log file to write or the size of the timer table are
// honoured only from the executable's folder and the per-user folder.
//
// Virtual calls made by the constructor reach the Application versions, not a
// subclass's overrides.
//
// The hooks (onUpdate, onRender, the event handlers, onTimerFired) run inside
// the loop: none may delete the application, which run() goes on using. exit()
// (or a user command of -1) ends the loop; whoever made the application
// deletes it after run() returns.

#include <corvale/core/application_globals.h>
#include <corvale/core/appsettings.h>
#include <corvale/core/cadencer.h>
#include <corvale/core/config.h>
#include <corvale/core/event.h>
#include <corvale/core/eventlistener.h>
#include <corvale/core/freetype_loader.h>
#include <corvale/core/gl_loader.h>
#include <corvale/core/i18n.h>
#include <corvale/core/sdl_loader.h>
#include <corvale/core/updateable.h>
#include <corvale/core/timers.h>
#include <corvale/core/vfs.h>

#include <ostrel/image/image.h>
#include <ostrel/memory/owner.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace corvale {

class Application;
class FontManager;
class ShaderCache;

// A cursor made from an image file.
class Cursor : public ostrel::Owner {
public:
    // Decodes the stream's image through SDL2_image and makes a colour cursor with
    // the hot spot; without SDL2_image, or when decoding fails, holds neither.
    Cursor(ostrel::InputStream* stream, int hotX, int hotY, ostrel::Owner* owner);
    ~Cursor() override;

    SDL_Surface* surface = nullptr;
    SDL_Cursor* cursor = nullptr;
    int hotX = 0;
    int hotY = 0;

private:
    friend class Application;
    // The application whose system cursor slots this cursor fills, if any: they
    // get their own cursors back when this one goes.
    Application* replacing_ = nullptr;
};

class Application : public EventListener, public EventManagerHost, public Updateable {
public:
    static constexpr std::string_view engineVersion = "1.1.0";
    static constexpr std::uint32_t sdlInitMask = 0xF231;
    static constexpr int numSystemCursors = 12;

    Application(unsigned width, unsigned height, bool fullscreen, std::string_view title,
                std::vector<std::string> args, std::string_view appDataFolder);
    ~Application() override;
    Application(const Application&) = delete;
    Application& operator=(const Application&) = delete;

    virtual void applyLogAndVfsSettings();

    // Services.
    virtual void setWindowSize(unsigned width, unsigned height);
    virtual void centerWindow();
    virtual void maximizeWindow();
    virtual void setSystemCursor(int index);
    virtual Cursor* loadCursor(std::string_view fileName, int hotX, int hotY);
    virtual void setCursor(Cursor* cursor);
    virtual void replaceSystemCursor(int index, Cursor* cursor);
    virtual void setFullscreen(bool fullscreen);
    virtual bool isMinimized();
    virtual bool hasInputFocus();

    // The main loop.
    virtual void onUpdate(Time /*t*/) {}
    virtual void onRender() {}
    void update(Time t) override;
    virtual void checkGLError();
    // The main loop. When it ends, every timer is stopped (stopTimers); the next
    // run takes timers again.
    virtual void run();
    virtual void exit();

    // Read-back of the window's pixels.
    virtual void copyFramebufferToTexture(GLuint texture);
    // An 8-bit RGB image of the drawable, row 0 at the top.
    virtual ostrel::ImagePtr<> captureScreen();
    // Writes baseName + number + ".png", the first number from the counter on
    // whose file does not exist. baseName must be a relative path that stays inside
    // the current folder; an existing file is never overwritten.
    virtual void takeScreenshot(std::string_view baseName);
    virtual std::uint32_t displayRefreshRate(std::uint32_t fallback);
    virtual std::uint32_t matchUpdateRateToDisplay(std::uint32_t fallback);

    // Files.
    virtual void mountFileSystem(ostrel::ReadOnlyFileSystem* fileSystem);
    virtual void mountDirectory(std::string_view directory);
    virtual ostrel::InputStream* openFile(std::string_view path);
    virtual bool fileExists(std::string_view path);
    virtual ostrel::FileStatus fileStat(std::string_view path);
    virtual void showConsole(bool show);
    virtual std::uintptr_t nativeWindowHandle();

    // Timers.
    virtual SDL_TimerID addTimer(double seconds, std::int32_t userCode, bool repeat);
    virtual bool removeTimer(SDL_TimerID id);
    virtual std::uint32_t timerCount();
    // SDL's timer callback calls it on SDL's timer thread, with the timer table's
    // lock held, for the record at `index`: it posts the timer event for the next
    // update and frees a one-shot timer's record. An override that does not call
    // it keeps the timer quiet (a one-shot timer still ends).
    // An override runs on that thread until the timers stop: when the main loop
    // ends, or at stopTimers. An override that reads members of its class, in
    // an application that may be deleted without its loop having ended, calls
    // stopTimers first in its destructor: by the time Application's destructor
    // stops the timers, those members are gone.
    // Being on SDL's thread, beside the main thread, an override deletes nothing:
    // not the application, whose destructor would end SDL from SDL's own thread,
    // nor anything the main thread uses. What a timer ends is deleted by the
    // main thread's handler of the timer event.
    virtual void onTimerFired(std::int64_t index);
    // Stops every timer and waits for a callback under way: no onTimerFired call
    // runs once it returns, and no timer can be added until run starts again
    // (the end of the loop stops them too). Meanwhile addTimer returns 0 and logs
    // the error "Timer refused: timers are stopped until the main loop runs
    // again" for each timer it refuses.
    void stopTimers();

    // The handler of user commands: -1 ends the loop.
    void onUserCommand(std::int32_t code, void* payload) override;

    // What the event manager reads and writes back.
    WindowMetrics windowMetrics() const override;
    void windowSizeChanged(int width, int height) override;
    void drawableSizeChanged(int width, int height) override;
    bool stereoRendering() const override { return stereoRendering_; }
    bool tabletInterfaceAvailable() const override { return tabletInterfaceAvailable_; }
    ostrel::ReadOnlyFileSystem* fileSystem() override { return vfs; }

    // The OpenGL debug-output callback.
    static void APIENTRY glDebugCallback(GLenum source, GLenum type, GLuint id, GLenum severity,
                                         GLsizei length, const GLchar* message, const void* userParam);

    // The state, as the start-up left it.
    std::vector<std::string> args;
    std::string executablePath;
    std::string executableDirectory;
    std::string appDataFolderName;
    std::string vfsMount;
    std::string settingsFilename = "settings.conf";
    std::uint32_t logLevel = 2;

    std::string sdlPath = "auto";
    std::string sdlImagePath = "auto";
    std::string freeTypePath = "auto";

    std::string localePath = "locale";
    std::string systemLocale = "en_US";
    std::string selectedLocale = "en_US";

    bool sdlImageAvailable = true;
    bool freeTypeAvailable = true;
    bool tabletInterfaceAvailable_ = false;
    SDL_version sdlVersion{};
    SDL_version sdlImageVersion{};
    int freeTypeVersion[3] = {0, 0, 0};

    std::string title;
    unsigned width = 0;
    unsigned height = 0;
    int windowX = appsettings::windowPosCentredMask;
    int windowY = appsettings::windowPosCentredMask;
    bool windowMaximized = false;
    bool windowMinimized = false;
    bool windowResizable = true;
    bool windowBorderless = false;
    bool hiDPI = false;
    bool hdrOutput = false;
    bool stereoRendering_ = false;
    bool fullscreen = false;
    std::uint32_t displayIndex = 0;
    int numDisplays = 0;

    SDL_Window* window = nullptr;
    SDL_GLContext glContext = nullptr;
    int drawableWidth = 0;
    int drawableHeight = 0;
    float pixelRatio = 1.0f;
    int displayModeWidth = 0;
    int displayModeHeight = 0;
    int displayBoundsWidth = 0;
    int displayBoundsHeight = 0;

    std::int32_t swapInterval = 0;
    std::uint32_t refreshRate = 0;
    std::uint32_t updatesPerSecond = 60;
    std::uint32_t maxTimersCount = TimerTable::defaultMaxTimers;
    Cadencer* cadencer = nullptr;
    std::unique_ptr<TimerTable> timers;

    GLint backBufferEncoding = 0;
    bool glDebugOutput = false;
    bool anisotropicFiltering = false;
    float maxAnisotropy = 16.0f;
    float defaultTextureAnisotropy = 1.0f;
    GLint maxSubroutines = 0;
    std::array<GLint, 3> maxComputeWorkGroupSize{};
    appsettings::ColorProfile outputColorProfile = appsettings::ColorProfile::Gamma22;
    std::vector<GLint> compressedTextureFormats;
    std::vector<std::string> extensions;

    std::string fontSansPath = "data/__internal/fonts/LiberationSans-Regular.ttf";
    std::string fontMonospacePath = "data/__internal/fonts/LiberationMono-Regular.ttf";
    std::uint32_t fontSize = 10;
    FT_Library freeTypeLibrary = nullptr;
    // The named fonts with the two defaults (owned); its fonts load nothing
    // without FreeType.
    FontManager* fontManager = nullptr;

    bool shaderCacheEnabled = false;
    std::string shaderCachePath = "data/__internal/shader_cache";
    ShaderCache* shaderCache = nullptr;

    VirtualFileSystem* vfs = nullptr;
    Configuration* config = nullptr;
    Translation* translation = nullptr;
    EventManager* events = nullptr;
    // The cursor of each system shape: the one made at start-up, or the cursor
    // that replaced it, until that cursor is deleted.
    std::array<SDL_Cursor*, numSystemCursors> systemCursors{};
    std::uint32_t screenshotCounter = 0;

protected:
    // Stops every timer, takes the event manager out of the debug-output callback
    // and releases the owned objects, while the context, the window and SDL are
    // still up. A shell whose owned objects reach back into its own members calls
    // it first in its destructor; the destructor here calls it too.
    void releaseOwnedObjects();

private:
    void readSettings();
    void logSystemInformation();
    void mountFileSystems();
    void loadTranslations();
    void loadLibraries();
    void initSdl();
    void readWindowSettings();
    void createWindow();
    void createGlContext();
    void createEventManager();
    void logGlInformation();
    void initGlState();
    void queryGlCapabilities();
    void createCadencerAndTimers();
    void initFreeType();
    void createFontManager();
    void setColorProfile();
    void createShaderCache();
    void createSystemCursors();
    void postTimerEvent(SDL_TimerID id, std::int32_t userCode);
    bool hasExtension(std::string_view name) const;

    // The cursors made at start-up, freed at shutdown even when replaced.
    std::array<SDL_Cursor*, numSystemCursors> builtInCursors_{};
    // The cursor object that fills each replaced slot. A cursor that goes gives
    // the slots it fills their built-in cursors back.
    std::array<Cursor*, numSystemCursors> replacements_{};
    friend class Cursor;
    void releaseCursor(Cursor* cursor);
    bool settingsFileRead_ = false;
};

}  // namespace corvale
