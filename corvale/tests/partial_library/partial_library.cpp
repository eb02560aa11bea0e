// A shared library that has a few functions of each library the engine opens at
// run time, and none of the others: the loaders must report it as an older
// version. Its message box only records what it was asked to show. The
// functions have the exact types of the real ones: a call through the loaders'
// typed tables is checked against them (-fsanitize=function).

#include <cstdint>
#include <string>

namespace {
std::uint32_t boxFlags = 0;
std::string boxTitle;
std::string boxMessage;
const void* boxWindow = nullptr;
int boxCalls = 0;
}  // namespace

extern "C" {

struct SDL_Window;
struct FT_LibraryRec_;

int SDL_Init(std::uint32_t) {
    return 0;
}
void SDL_Quit() {}

int SDL_ShowSimpleMessageBox(std::uint32_t flags, const char* title, const char* message,
                             SDL_Window* window) {
    boxFlags = flags;
    boxTitle = title;
    boxMessage = message;
    boxWindow = window;
    ++boxCalls;
    return 0;
}

int IMG_Init(int flags) {
    return flags;
}

int FT_Init_FreeType(FT_LibraryRec_** library) {
    *library = nullptr;
    return 0;
}

// What the last message box showed, for the tests.
int partialLibraryBoxCalls() {
    return boxCalls;
}
std::uint32_t partialLibraryBoxFlags() {
    return boxFlags;
}
const char* partialLibraryBoxTitle() {
    return boxTitle.c_str();
}
const char* partialLibraryBoxMessage() {
    return boxMessage.c_str();
}
const void* partialLibraryBoxWindow() {
    return boxWindow;
}

}  // extern "C"
