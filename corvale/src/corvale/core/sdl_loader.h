#pragma once
// SDL2, opened at run time: the table of the SDL functions the engine calls.
//
// Call them through the table, as in sdl.SDL_CreateWindow(...): the program does
// not link SDL, so a direct call does not link either. The table is filled on
// the main thread at start-up and only read afterwards.

#define SDL_MAIN_HANDLED
#include <SDL2/SDL.h>

#include <corvale/core/libraryloader.h>

#include <string_view>

namespace corvale {

inline constexpr std::string_view sdlDefaultLibrary = "libSDL2-2.0.so.0";

// X(name) for each function of the table.
#define CORVALE_SDL_FUNCTIONS(X)                                                                             \
    /* start-up, errors, hints, version */                                                                   \
    X(SDL_Init)                                                                                              \
    X(SDL_InitSubSystem)                                                                                     \
    X(SDL_QuitSubSystem)                                                                                     \
    X(SDL_WasInit) X(SDL_Quit) X(SDL_GetError) X(SDL_ClearError) X(SDL_TLSCleanup) X(SDL_SetHint)            \
        X(SDL_GetHint) X(SDL_GetVersion) X(SDL_GetPlatform) X(SDL_free) /* displays and display modes */     \
        X(SDL_GetCurrentVideoDriver) X(SDL_GetNumVideoDisplays) X(SDL_GetDisplayName)                        \
            X(SDL_GetDisplayBounds) X(SDL_GetDisplayUsableBounds) X(SDL_GetDisplayDPI)                       \
                X(SDL_GetNumDisplayModes) X(SDL_GetDisplayMode) X(SDL_GetCurrentDisplayMode)                 \
                    X(SDL_GetDesktopDisplayMode) X(SDL_GetWindowDisplayIndex) X(SDL_GetWindowDisplayMode)    \
                        X(SDL_SetWindowDisplayMode) /* windows */                                            \
        X(SDL_CreateWindow) X(SDL_DestroyWindow) X(SDL_GetWindowID) X(SDL_GetWindowFromID)                   \
            X(SDL_GetWindowFlags) X(SDL_SetWindowTitle) X(SDL_SetWindowIcon) X(SDL_GetWindowSize)            \
                X(SDL_SetWindowSize) X(SDL_GetWindowPosition) X(SDL_SetWindowPosition)                       \
                    X(SDL_SetWindowBordered) X(SDL_SetWindowResizable) X(SDL_SetWindowFullscreen)            \
                        X(SDL_ShowWindow) X(SDL_HideWindow) X(SDL_RaiseWindow) X(SDL_MaximizeWindow)         \
                            X(SDL_MinimizeWindow) X(SDL_RestoreWindow)                                       \
                                X(SDL_SetWindowGrab) /* OpenGL context */                                    \
        X(SDL_GL_LoadLibrary) X(SDL_GL_UnloadLibrary) X(SDL_GL_ResetAttributes) X(SDL_GL_SetAttribute)       \
            X(SDL_GL_GetAttribute) X(SDL_GL_CreateContext) X(SDL_GL_DeleteContext) X(SDL_GL_MakeCurrent)     \
                X(SDL_GL_GetCurrentContext) X(SDL_GL_GetProcAddress) X(SDL_GL_ExtensionSupported)            \
                    X(SDL_GL_GetDrawableSize) X(SDL_GL_SetSwapInterval) X(SDL_GL_GetSwapInterval)            \
                        X(SDL_GL_SwapWindow) /* events */                                                    \
        X(SDL_PumpEvents) X(SDL_PollEvent) X(SDL_WaitEvent) X(SDL_WaitEventTimeout) X(SDL_PushEvent)         \
            X(SDL_PeepEvents) X(SDL_FlushEvent) X(SDL_FlushEvents) X(SDL_RegisterEvents)                     \
                X(SDL_EventState) /* keyboard, text input, clipboard */                                      \
        X(SDL_GetKeyboardState) X(SDL_GetModState) X(SDL_SetModState) X(SDL_GetKeyName)                      \
            X(SDL_GetKeyFromScancode) X(SDL_GetScancodeFromKey) X(SDL_StartTextInput) X(SDL_StopTextInput)   \
                X(SDL_IsTextInputActive) X(SDL_SetTextInputRect) X(SDL_GetClipboardText)                     \
                    X(SDL_SetClipboardText) X(SDL_HasClipboardText) /* mouse and cursors */                  \
        X(SDL_GetMouseState) X(SDL_GetGlobalMouseState) X(SDL_GetRelativeMouseState)                         \
            X(SDL_SetRelativeMouseMode) X(SDL_GetRelativeMouseMode) X(SDL_WarpMouseInWindow)                 \
                X(SDL_CaptureMouse) X(SDL_ShowCursor) X(SDL_CreateSystemCursor) X(SDL_CreateColorCursor)     \
                    X(SDL_CreateCursor) X(SDL_SetCursor) X(SDL_GetCursor)                                    \
                        X(SDL_FreeCursor) /* joysticks and game controllers */                               \
        X(SDL_NumJoysticks) X(SDL_JoystickOpen) X(SDL_JoystickClose) X(SDL_JoystickName)                     \
            X(SDL_JoystickInstanceID) X(SDL_JoystickFromInstanceID) X(SDL_JoystickNumAxes)                   \
                X(SDL_JoystickNumButtons) X(SDL_JoystickNumHats) X(SDL_JoystickGetAxis)                      \
                    X(SDL_JoystickGetButton) X(SDL_JoystickGetHat) X(SDL_IsGameController)                   \
                        X(SDL_GameControllerOpen) X(SDL_GameControllerClose) X(SDL_GameControllerName)       \
                            X(SDL_GameControllerGetJoystick) X(SDL_GameControllerFromInstanceID)             \
                                X(SDL_GameControllerGetAxis) X(SDL_GameControllerGetButton)                  \
                                    X(SDL_GameControllerRumble) X(SDL_GameControllerAddMapping)              \
                                        X(SDL_GameControllerAddMappingsFromRW) /* timers */                  \
        X(SDL_GetTicks) X(SDL_GetTicks64) X(SDL_GetPerformanceCounter) X(SDL_GetPerformanceFrequency)        \
            X(SDL_Delay) X(SDL_AddTimer) X(SDL_RemoveTimer) /* message boxes */                              \
        X(SDL_ShowSimpleMessageBox) X(SDL_ShowMessageBox)   /* read/write streams */                         \
        X(SDL_RWFromFile) X(SDL_RWFromMem) X(SDL_RWFromConstMem) X(SDL_AllocRW) X(SDL_FreeRW) X(SDL_RWsize)  \
            X(SDL_RWseek) X(SDL_RWtell) X(SDL_RWread) X(SDL_RWwrite)                                         \
                X(SDL_RWclose) /* surfaces and pixel formats */                                              \
        X(SDL_CreateRGBSurface) X(SDL_CreateRGBSurfaceFrom) X(SDL_CreateRGBSurfaceWithFormat)                \
            X(SDL_CreateRGBSurfaceWithFormatFrom) X(SDL_FreeSurface) X(SDL_LockSurface) X(SDL_UnlockSurface) \
                X(SDL_ConvertSurface) X(SDL_ConvertSurfaceFormat) X(SDL_SetSurfaceBlendMode) X(SDL_FillRect) \
                    X(SDL_UpperBlit) X(SDL_LoadBMP_RW) X(SDL_SaveBMP_RW) X(SDL_AllocFormat)                  \
                        X(SDL_FreeFormat)                                                                    \
                            X(SDL_GetPixelFormatName) /* input names, controller mappings and haptics */     \
        X(SDL_GetScancodeFromName) X(SDL_GameControllerGetButtonFromString)                                  \
            X(SDL_GameControllerGetAxisFromString) X(SDL_GameControllerMapping)                              \
                X(SDL_GameControllerEventState) X(SDL_GameControllerHasRumble)                               \
                    X(SDL_JoystickGetDeviceInstanceID) X(SDL_HapticOpenFromJoystick) X(SDL_HapticClose)      \
                        X(SDL_HapticRumbleInit) X(SDL_HapticRumblePlay)

struct SdlFunctions {
    CORVALE_LIBRARY_TABLE(CORVALE_SDL_FUNCTIONS)
};

// The process's SDL table; all null until loadSdl.
extern SdlFunctions sdl;

// Opens SDL2 at path (empty or "auto": the system's SDL2) in place of the one
// opened before and fills the table. Unless the outcome is noLibrary, the crash
// handler's message box becomes SDL's simple error box (when SDL has it).
LibraryLoadResult loadSdl(std::string_view path);
// The start-up's load of SDL2: a warning when functions are missing, the fatal
// exit when there is no library, then the line "SDL version: " with the linked
// version. path as for loadSdl.
void loadSdlAtStartUp(std::string_view path);

// Clears the table, takes the message box away from the crash handler and
// closes the library. SDL must be shut down (SDL_Quit) before.
void unloadSdl();

}  // namespace corvale
