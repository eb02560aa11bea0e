/*
 * Tests how shader text is expanded into GLSL. Every line break becomes LF, and each line, the
 * last included, ends with one. An `#include <name>` directive is replaced by a file from
 * data/__internal/shaders/include, read through a StdDirFileSystem rooted at a per-test temporary
 * tree. `#include <corvale>` is replaced by the colour-profile constants followed by the caller's
 * define text. A malformed or escaping directive cuts the output off there and logs one error.
 * Global defines are process-wide state, so the fixture clears them both before and after each
 * test.
 */
#include <corvale/core/vfs.h>
#include <corvale/graphics/shadersource.h>

#include "support/logcapture.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>

namespace corvale {
namespace {

namespace fs = std::filesystem;

class ShaderSourceTest : public testsupport::LogCapture {
protected:
    void SetUp() override {
        LogCapture::SetUp();
        // The random suffix gives each fixture its own tree, so leftover files from another run
        // cannot satisfy an include.
        root_ =
            fs::temp_directory_path() / ("corvale_shadersource_" + std::to_string(std::random_device{}()));
        // Creating the deepest folder builds the whole chain; the `std::ofstream` in write()
        // creates no directories, so every later write depends on this.
        fs::create_directories(root_ / "data/__internal/shaders/include/sub");
        write("data/__internal/shaders/include/lighting.glsl", "vec3 light();");
        write("data/__internal/shaders/include/sub/fog.glsl", "float fog;\n");
        // Includes itself; the "includes do not nest" case relies on the inner directive passing
        // through as plain text.
        write("data/__internal/shaders/include/self.glsl", "#include <self.glsl>\nint self;");
        // Sits outside the include folder, as the target of the escaping-path cases.
        write("secret.txt", "do not include me");
        fileSystem_ = std::make_unique<StdDirFileSystem>(root_.string());
        // Cleared before and after each test, so a define set in one test never shows up in
        // another's globalDefineText().
        shader::clearGlobalDefines();
    }
    void TearDown() override {
        shader::clearGlobalDefines();
        fs::remove_all(root_);
        LogCapture::TearDown();
    }
    void write(const std::string& path, std::string_view text) {
        // Binary mode keeps \r\n and other bytes exactly as given, which the line-ending cases
        // need.
        std::ofstream(root_ / path, std::ios::binary) << text;
    }
    std::string expand(std::string_view text, std::string_view defines = "") {
        // "test.glsl" is the name that appears in the "Illegal #include" log line.
        return shader::expandShaderSource(text, "test.glsl", *fileSystem_, defines);
    }

    fs::path root_;
    std::unique_ptr<StdDirFileSystem> fileSystem_;
};

TEST_F(ShaderSourceTest, ExpandsLinesAndIncludes) {
    const std::string profile(shader::colorProfileDefines);
    struct Case {
        const char* name;
        std::string input;
        std::string output;
    };
    // The included file's own trailing LF is kept, and the include line adds another, so "float
    // fog;\n" expands to "float fog;\n\n".
    const Case cases[] = {
        {"empty", "", ""},
        {"last line gets its LF", "a", "a\n"},
        {"every break becomes LF", "a\r\nb\rc\vd\fe\nf\xC2\x85g\xE2\x80\xA8h\xE2\x80\xA9i\n",
         "a\nb\nc\nd\ne\nf\ng\nh\ni\n"},
        {"blank lines kept", "a\n\n\nb", "a\n\n\nb\n"},
        {"other UTF-8 untouched", "// \xC3\xA9\xE2\x80\xA2\xC2\xA0", "// \xC3\xA9\xE2\x80\xA2\xC2\xA0\n"},
        {"include", "x\n#include <lighting.glsl>\ny", "x\nvec3 light();\ny\n"},
        {"indented include, comment after", "  \t#include  <lighting.glsl> // why\n", "vec3 light();\n"},
        {"include in a sub-folder", "#include <sub/fog.glsl>", "float fog;\n\n"},
        {"missing include inserts nothing", "a\n#include <none.glsl>\nb", "a\nb\n"},
        {"engine include", "#version 430 core\n#include <corvale>\nvoid main(){}",
         "#version 430 core\n" + profile + "void main(){}\n"},
        {"includes do not nest", "#include <self.glsl>", "#include <self.glsl>\nint self;\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(expand(c.input), c.output);
        // Checks that no case logs anything, including the missing include, which is silently
        // dropped.
        EXPECT_EQ(takeLog(), "");
    }
}

TEST_F(ShaderSourceTest, GlobalDefinesFollowTheProfileConstantsInNameOrder) {
    const std::string profile(shader::colorProfileDefines);
    // With no global defines the engine include gives exactly the profile constants.
    EXPECT_EQ(expand("#include <corvale>", shader::globalDefineText()), profile);
    shader::setGlobalDefine("CORVALE_OUTPUT_COLOR_PROFILE", "0");
    EXPECT_EQ(expand("#include <corvale>", shader::globalDefineText()),
              profile + "#define CORVALE_OUTPUT_COLOR_PROFILE 0\n");
    shader::setGlobalDefine("CORVALE_HDR_OUTPUT", "1");
    shader::setGlobalDefine("CORVALE_OUTPUT_COLOR_PROFILE", "3");
    // The defines come out sorted by name, so HDR precedes OUTPUT even though it was set later,
    // and setting a name again replaces its value.
    EXPECT_EQ(shader::globalDefineText(),
              "#define CORVALE_HDR_OUTPUT 1\n#define CORVALE_OUTPUT_COLOR_PROFILE 3\n");
}

TEST_F(ShaderSourceTest, IllegalOrEscapingIncludeEndsTheSource) {
    const std::string longName(63, 'a');
    const char* lines[] = {
        "#include lighting.glsl",
        "#include <lighting.glsl",
        "#include <>",
        "#include <two words>",
        "#includes <lighting.glsl>",
        "#include <../../../secret.txt>",
        "#include <sub/../../../../../secret.txt>",
        "#include </etc/passwd>",
        "#include <\\etc\\passwd>",
        "#include <C:/secret.txt>",
    };
    for (const std::string line : lines) {
        SCOPED_TRACE(line);
        // Only "a\n" survives: the bad directive and every line after it are dropped.
        EXPECT_EQ(expand("a\n" + line + "\nb\n"), "a\n");
        EXPECT_EQ(takeLog(), "[Error] Illegal \"#include\" directive in shader test.glsl\n");
    }
    SCOPED_TRACE("name of 63 characters");
    // 63 characters is rejected, while the 62-character name below is accepted.
    EXPECT_EQ(expand("a\n#include <" + longName + ">\nb"), "a\n");
    EXPECT_EQ(takeLog(), "[Error] Illegal \"#include\" directive in shader test.glsl\n");
    // 62 characters is still a name.
    write("data/__internal/shaders/include/" + std::string(62, 'b'), "long");
    EXPECT_EQ(expand("#include <" + std::string(62, 'b') + ">"), "long\n");
}

TEST_F(ShaderSourceTest, LoadsThroughTheFileSystem) {
    // The file uses CRLF endings; loading normalises them just as expand() does.
    write("data/shader.vert.glsl", "#version 430 core\r\n#include <corvale>\r\n");
    const ostrel::String source =
        shader::loadShaderSource("data/shader.vert.glsl", *fileSystem_, "#define X 1\n");
    EXPECT_EQ(source.slice(),
              "#version 430 core\n" + std::string(shader::colorProfileDefines) + "#define X 1\n");
}

TEST_F(ShaderSourceTest, MissingSourceIsFatal) {
    // A missing top-level source is fatal, unlike a missing include; fatalLogOf returns the log
    // produced on that path.
    const std::string log =
        testsupport::fatalLogOf([this] { shader::loadShaderSource("data/none.glsl", *fileSystem_, ""); });
    EXPECT_NE(log.find("[Fatal error] Error: shader \"data/none.glsl\" not found!"), std::string::npos)
        << log;
}

}  // namespace
}  // namespace corvale
