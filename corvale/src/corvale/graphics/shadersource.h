#pragma once
// GLSL sources as the shader classes load them: a file of the data folder whose
// "#include <name>" lines are replaced by text.
//
// - "#include <corvale>" inserts the colour-profile constants and then one
//   "#define NAME VALUE" line per global define (setGlobalDefine);
// - "#include <file>" inserts "data/__internal/shaders/include/file" when the file
//   system has it, nothing when it does not. The name must be a confined relative
//   path (no absolute path, no ".." above the include folder), at most 62
//   characters, between '<' and the first '>'. Included text is inserted as it is:
//   includes do not nest, so a file that includes itself cannot recurse (its own
//   include line reaches the compiler, which rejects it).
//
// A line that begins with "#include" but is not of that form, or names a path
// outside the include folder, is an error: it is logged ("Illegal \"#include\"
// directive in shader <path>") and the source ends before it, so the compile
// that follows fails and says so.
//
// Lines may end in LF, CR, CR LF, VT, FF, NEL, LS or PS; every line of the result
// ends in LF.

#include <ostrel/filesystem/filesystem.h>
#include <ostrel/text/str.h>

#include <string>
#include <string_view>

namespace corvale::shader {

// The folder the include lines name their files in.
inline constexpr std::string_view includeFolder = "data/__internal/shaders/include/";
// The longest include name.
inline constexpr std::size_t maxIncludeNameLength = 62;

// The text of "#include <corvale>" before the global defines.
inline constexpr std::string_view colorProfileDefines =
    "\n#define CORVALE_COLOR_PROFILE_GAMMA22 0\n#define CORVALE_COLOR_PROFILE_SRGB 1\n"
    "#define CORVALE_COLOR_PROFILE_LINEAR 2\n#define CORVALE_COLOR_PROFILE_GAMMA24 3\n";

// Stores the pair in the process-wide table (a repeated name replaces its value)
// and rebuilds the calling thread's define text from the whole table, in name order.
void setGlobalDefine(std::string_view name, std::string_view value);
// One "#define NAME VALUE\n" line per global define, as the calling thread last
// built it (empty on a thread that never set one).
const std::string& globalDefineText();
// Empties the table and the calling thread's text.
void clearGlobalDefines();

// The expanded source of the file at path of the application's file system. A
// missing file is fatal: "Error: shader \"<path>\" not found!".
ostrel::String loadShaderSource(std::string_view path);
// The same through the given file system, with the given text for the global
// defines of "#include <corvale>".
ostrel::String loadShaderSource(std::string_view path, ostrel::ReadOnlyFileSystem& fileSystem,
                                std::string_view defineText);

// The expansion of a source text already read (path names it in messages).
std::string expandShaderSource(std::string_view text, std::string_view path,
                               ostrel::ReadOnlyFileSystem& fileSystem, std::string_view defineText);

}  // namespace corvale::shader
