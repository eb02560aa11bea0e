/*
 * Tests the shaderloader compile and link calls and a ShaderProgram's life on a live OpenGL
 * context, then the on-disk program binary cache. Log lines are captured for each test and
 * compared as text, so the exact error prefixes are part of what is checked. For the cache tests,
 * a fixture swaps glCreateShader in the gl table for a counting wrapper. A count of 2 then means
 * both stages were compiled, and 0 means the program came from a stored binary. The cache file
 * begins with the binary format as 4 little-endian bytes, followed by the driver's binary. Short,
 * damaged or foreign files must fall back to a compile that rewrites the file.
 */
#include <corvale/core/shaderloader.h>
#include <corvale/core/vfs.h>
#include <corvale/graphics/shaderprogram.h>

#include <gmock/gmock.h>

#include "support/gl_context.h"
#include "support/logcapture.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>

namespace corvale {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view vertexSource = R"(#version 430 core
layout(location = 0) in vec2 position;
void main() { gl_Position = vec4(position, 0.0, 1.0); }
)";
constexpr std::string_view fragmentSource = R"(#version 430 core
uniform vec4 colour;
out vec4 fragColour;
void main() { fragColour = colour; }
)";
// Not valid GLSL in any stage, so the same text serves the vertex, fragment and compute cases.
constexpr std::string_view brokenSource = "#version 430 core\nvoid main() { this is not glsl }\n";

// A GL test whose log lines are caught in memory.
class ShaderGlTest : public testsupport::GlTest {
protected:
    std::string takeLog() { return log_.take(); }
    static bool isShader(GLuint name) { return gl.glIsShader(name) == GL_TRUE; }
    // For the tests of broken sources: the compiler's own error reports are expected.
    static void expectCompilerErrors() {
        // Turns off debug-output messages from the shader compiler, of every type and severity, so
        // the driver's reports of deliberate errors are not raised through debug output.
        gl.glDebugMessageControl(GL_DEBUG_SOURCE_SHADER_COMPILER, GL_DONT_CARE, GL_DONT_CARE, 0, nullptr,
                                 GL_FALSE);
    }

    testsupport::ScopedLogCapture log_;
};

TEST_F(ShaderGlTest, CompileErrorLogsTheStageAndTheDriverMessage) {
    expectCompilerErrors();
    const struct {
        ShaderStage stage;
        const char* message;
    } cases[] = {
        {ShaderStage::vertex, "[Error] Failed to compile vertex shader\n[Warning] "},
        {ShaderStage::fragment, "[Error] Failed to compile fragment shader\n[Warning] "},
        {ShaderStage::compute, "[Error] Failed to compile compute shader\n[Warning] "},
    };
    // Each case expects an error line naming the stage, then a warning line with the driver's
    // text. The size check requires that text to be more than the trailing newline.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        EXPECT_EQ(shaderloader::compileShader(brokenSource, c.stage), 0u);
        const std::string log = takeLog();
        EXPECT_TRUE(log.starts_with(c.message)) << log;
        EXPECT_GT(log.size(), std::string_view(c.message).size() + 1);
    }
}

TEST_F(ShaderGlTest, SourceNeedNotBeTerminated) {
    const std::string padded = std::string(vertexSource) + "garbage that is not part of the source";
    // The view stops before the padding and ends with no NUL, so compileShader must pass the
    // length; reading to a terminator would take in the garbage and fail.
    const GLuint shader = shaderloader::compileShader(std::string_view(padded).substr(0, vertexSource.size()),
                                                      ShaderStage::vertex);
    EXPECT_NE(shader, 0u);
    gl.glDeleteShader(shader);
    EXPECT_EQ(takeLog(), "");
}

TEST_F(ShaderGlTest, LongDriverLogIsCutTo1023Characters) {
    expectCompilerErrors();
    std::string source = "#version 430 core\nvoid main() {\n";
    // 200 undeclared names make a driver log far longer than the cut, so the expected size is the
    // prefix, 1023 characters and the final newline.
    for (int i = 0; i < 200; ++i) source += "  undeclared_variable_" + std::to_string(i) + " = 1;\n";
    source += "}\n";
    EXPECT_EQ(shaderloader::compileShader(source, ShaderStage::fragment), 0u);
    const std::string log = takeLog();
    const std::string_view prefix = "[Error] Failed to compile fragment shader\n[Warning] ";
    ASSERT_TRUE(log.starts_with(prefix)) << log;
    EXPECT_EQ(log.size(), prefix.size() + 1023 + 1);
}

TEST_F(ShaderGlTest, LinkingDeletesTheStagesWhateverTheResult) {
    GLuint vertex = shaderloader::compileShader(vertexSource, ShaderStage::vertex);
    GLuint fragment = shaderloader::compileShader(fragmentSource, ShaderStage::fragment);
    ASSERT_TRUE(isShader(vertex) && isShader(fragment));
    const GLuint good[] = {vertex, fragment};
    // linkShaders deletes the stage objects it is given, and the check after linking shows none is
    // left.
    const GLuint program = shaderloader::linkShaders(good);
    EXPECT_NE(program, 0u);
    EXPECT_FALSE(isShader(vertex) || isShader(fragment));
    gl.glDeleteProgram(program);

    // Two vertex stages that both define main do not link.
    vertex = shaderloader::compileShader(vertexSource, ShaderStage::vertex);
    const GLuint again = shaderloader::compileShader(vertexSource, ShaderStage::vertex);
    const GLuint bad[] = {vertex, again};
    EXPECT_EQ(shaderloader::linkShaders(bad), 0u);
    EXPECT_FALSE(isShader(vertex) || isShader(again));
    const std::string log = takeLog();
    EXPECT_TRUE(log.starts_with("[Error] Failed to link shaders\n[Warning] ")) << log;
}

TEST_F(ShaderGlTest, ProgramDrawsAndIsDeletedWithItsObject) {
    auto* program = ostrel::memory::New<ShaderProgram>(vertexSource, fragmentSource, nullptr, nullptr);
    ASSERT_NE(program->program, 0u);
    // Neither source declares a subroutine uniform, so both counts are 0.
    EXPECT_EQ(program->vertexSubroutineLocations, 0);
    EXPECT_EQ(program->fragmentSubroutineLocations, 0);
    program->bind();
    GLint current = 0;
    gl.glGetIntegerv(GL_CURRENT_PROGRAM, &current);
    EXPECT_EQ(GLuint(current), program->program);
    program->unbind();
    gl.glGetIntegerv(GL_CURRENT_PROGRAM, &current);
    EXPECT_EQ(current, 0);
    const GLuint name = program->program;
    ostrel::memory::Delete(program);
    EXPECT_EQ(gl.glIsProgram(name), GL_FALSE);
    EXPECT_EQ(takeLog(), "");
}

TEST_F(ShaderGlTest, FailedCompileLeavesProgramZeroAndNoStageBehind) {
    expectCompilerErrors();
    // If either stage fails, program stays 0 and the stage that compiled is deleted; the loop
    // below scans low names for leftover shader objects.
    ShaderProgram vertexBroken(brokenSource, fragmentSource, nullptr, nullptr);
    ShaderProgram fragmentBroken(vertexSource, brokenSource, nullptr, nullptr);
    EXPECT_EQ(vertexBroken.program, 0u);
    EXPECT_EQ(fragmentBroken.program, 0u);
    // No shader object is left over from the stage that did compile.
    for (GLuint name = 1; name < 64; ++name) EXPECT_FALSE(isShader(name)) << name;
    // Program 0 is safe to use: no OpenGL error on any of these.
    vertexBroken.bind();
    vertexBroken.unbind();
    EXPECT_FALSE(vertexBroken.validate());
    vertexBroken.saveToCache("key");
    // Any error raised by the calls on program 0 above would still be pending here.
    EXPECT_EQ(gl.glGetError(), GLenum{GL_NO_ERROR});
    takeLog();
}

TEST_F(ShaderGlTest, ValidateReportsAValidProgram) {
    ShaderProgram program(vertexSource, fragmentSource, nullptr, nullptr);
    // Validation checks the program against the current state, and a core-profile context has no
    // default vertex array, so one is bound while validating.
    GLuint vao = 0;
    gl.glGenVertexArrays(1, &vao);
    gl.glBindVertexArray(vao);
    EXPECT_TRUE(program.validate());
    gl.glBindVertexArray(0);
    gl.glDeleteVertexArrays(1, &vao);
}

// --- the program cache

int compiles = 0;
PFNGLCREATESHADERPROC realCreateShader = nullptr;
// compiles is a global because a plain function pointer cannot capture state. Each created shader
// object counts as one compile before the call is forwarded to the driver.
GLuint APIENTRY countingCreateShader(GLenum type) {
    ++compiles;
    return realCreateShader(type);
}

class ShaderCacheGlTest : public ShaderGlTest {
protected:
    // Returns early if the base fixture failed, which is why TearDown guards each step. The random
    // suffix keeps separate runs out of each other's files. The shader hook is installed last and
    // the count is reset afterwards.
    void SetUp() override {
        ShaderGlTest::SetUp();
        if (HasFatalFailure()) return;
        gl.glGetIntegerv(GL_NUM_PROGRAM_BINARY_FORMATS, &formats_);
        dir_ = fs::temp_directory_path() / ("corvale_shadercache_" + std::to_string(std::random_device{}()));
        cache_ = ostrel::memory::New<ShaderCache>(&vfs_, (dir_ / "cache" / "programs").string(), nullptr);
        cache_->enabled = true;
        key_ = programKey(vertexSource, fragmentSource);
        realCreateShader = gl.glCreateShader;
        gl.glCreateShader = countingCreateShader;
        compiles = 0;
    }
    void TearDown() override {
        // Restores the driver entry only if SetUp got as far as swapping it.
        if (realCreateShader != nullptr) gl.glCreateShader = realCreateShader;
        realCreateShader = nullptr;
        if (cache_ != nullptr) ostrel::memory::Delete(cache_);
        if (!dir_.empty()) fs::remove_all(dir_);
        ShaderGlTest::TearDown();
    }
    // The file the cache uses for this pair of sources, named by their key.
    fs::path file() const { return dir_ / "cache" / "programs" / key_; }
    std::vector<std::uint8_t> fileBytes() const {
        std::ifstream in(file(), std::ios::binary);
        return {std::istreambuf_iterator<char>(in), {}};
    }
    void writeFile(const std::vector<std::uint8_t>& bytes) const {
        // Truncation makes a shorter write replace the whole file.
        std::ofstream(file(), std::ios::binary | std::ios::trunc)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    }
    static std::vector<GLint> offeredFormats() {
        GLint count = 0;
        gl.glGetIntegerv(GL_NUM_PROGRAM_BINARY_FORMATS, &count);
        // A negative count is clamped to 0 before sizing the vector.
        std::vector<GLint> formats(std::size_t(std::max(count, 0)), 0);
        gl.glGetIntegerv(GL_PROGRAM_BINARY_FORMATS, formats.data());
        return formats;
    }

    VirtualFileSystem vfs_;
    fs::path dir_;
    ShaderCache* cache_ = nullptr;
    std::string key_;
    GLint formats_ = 0;  // the program binary formats the driver offers
};

// The cases that store a program need a driver that gives program binaries
// (Mesa gives none with its own shader cache off).
#define SKIP_WITHOUT_PROGRAM_BINARIES() \
    if (formats_ == 0) GTEST_SKIP() << "the driver offers no program binary format"

TEST_F(ShaderCacheGlTest, KeyIsTheHashOfBothSources) {
    // The key is 32 upper-case hex characters.
    EXPECT_EQ(key_.size(), 32u);
    EXPECT_EQ(key_.find_first_not_of("0123456789ABCDEF"), std::string::npos);
    std::string commented = std::string(fragmentSource) + "// another comment\n";
    EXPECT_NE(programKey(vertexSource, commented), key_);
    // The two texts are hashed as one stream.
    EXPECT_EQ(programKey(std::string(vertexSource) + std::string(fragmentSource), ""), key_);
}

TEST_F(ShaderCacheGlTest, MissWritesTheBinaryAndHitSkipsTheCompile) {
    SKIP_WITHOUT_PROGRAM_BINARIES();
    // The cache directory already exists before any program has been built.
    EXPECT_TRUE(fs::is_directory(dir_ / "cache" / "programs"));
    {
        ShaderProgram first(vertexSource, fragmentSource, nullptr, cache_);
        ASSERT_NE(first.program, 0u);
        // A miss compiles both stages.
        EXPECT_EQ(compiles, 2);
    }
    const std::vector<std::uint8_t> bytes = fileBytes();
    ASSERT_GT(bytes.size(), 4u);
    // Reads the first 4 bytes as a little-endian format, which must be one the driver offers.
    const GLint format = bytes[0] | bytes[1] << 8 | bytes[2] << 16 | bytes[3] << 24;
    EXPECT_THAT(offeredFormats(), ::testing::Contains(format));

    compiles = 0;
    ShaderProgram second(vertexSource, fragmentSource, nullptr, cache_);
    EXPECT_NE(second.program, 0u);
    EXPECT_EQ(compiles, 0);
    // binary holds the whole file, while binaryLength counts only the part after the 4-byte
    // format.
    EXPECT_EQ(second.binary, bytes);
    EXPECT_EQ(second.binaryLength, GLint(bytes.size() - 4));
    EXPECT_EQ(takeLog(), "");
}

TEST_F(ShaderCacheGlTest, DamagedFilesAreRecompiledAndRewritten) {
    SKIP_WITHOUT_PROGRAM_BINARIES();
    { ShaderProgram warm(vertexSource, fragmentSource, nullptr, cache_); }
    const std::vector<std::uint8_t> good = fileBytes();
    ASSERT_GT(good.size(), 64u);

    std::vector<std::uint8_t> corrupt = good;
    // Every 7th byte after the format is flipped. The format still matches, so the driver tries
    // the binary, and a link error is expected.
    for (std::size_t i = 4; i < corrupt.size(); i += 7) corrupt[i] ^= 0x5A;
    std::vector<std::uint8_t> foreign = good;
    // Changing the format bytes gives a format this driver does not offer, and no link error is
    // expected for it.
    foreign[0] ^= 0xFF;
    foreign[3] ^= 0x7F;
    // Bytes beyond the new binary would stay in a file rewritten without truncation.
    std::vector<std::uint8_t> longer = corrupt;
    // Pads the file past any new binary's size, so an exact match after the rewrite shows the file
    // was truncated.
    longer.insert(longer.end(), good.size(), 0xA5);
    const struct {
        const char* name;
        std::vector<std::uint8_t> bytes;
        bool linkFailure;
    } cases[] = {
        {"empty", {}, false},
        {"1 byte", {good.begin(), good.begin() + 1}, false},
        {"3 bytes", {good.begin(), good.begin() + 3}, false},
        {"format only", {good.begin(), good.begin() + 4}, false},
        {"truncated", {good.begin(), good.begin() + good.size() / 2}, true},
        {"corrupt", corrupt, true},
        {"corrupt and longer than the binary", longer, true},
        {"another driver's format", foreign, false},
    };
    // Files of 4 bytes or fewer hold no binary and log nothing. The truncated and corrupt ones
    // reach the driver and log a failed link before the recompile.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        writeFile(c.bytes);
        compiles = 0;
        {
            ShaderProgram program(vertexSource, fragmentSource, nullptr, cache_);
            EXPECT_NE(program.program, 0u);
            EXPECT_EQ(compiles, 2);
            // The file now holds this compile's binary. A driver need not give the
            // same bytes for two compiles of one program (Mesa's own disk cache is
            // one reason), so the first compile's bytes are no measure.
            const std::vector<std::uint8_t> rewritten = fileBytes();
            EXPECT_GT(rewritten.size(), 4u);
            EXPECT_EQ(rewritten, program.binary);
            const std::string log = takeLog();
            EXPECT_EQ(log.starts_with("[Error] Failed to link shaders"), c.linkFailure) << log;
            // Apart from a leading one, no error line may appear.
            EXPECT_EQ(log.find("[Error]", 1), std::string::npos) << log;
        }
        // The driver takes the rewritten file: the next program skips the compile.
        compiles = 0;
        // The file rewritten above must now load, so this program makes no compile at all.
        ShaderProgram next(vertexSource, fragmentSource, nullptr, cache_);
        EXPECT_NE(next.program, 0u);
        EXPECT_EQ(compiles, 0);
        EXPECT_EQ(takeLog(), "");
    }
}

TEST_F(ShaderCacheGlTest, DisabledCacheReadsAndWritesNothing) {
    // A disabled cache neither reads the file nor replaces it, and the program keeps an empty
    // binary.
    cache_->enabled = false;
    writeFile({1, 2, 3, 4, 5, 6});
    ShaderProgram program(vertexSource, fragmentSource, nullptr, cache_);
    EXPECT_NE(program.program, 0u);
    EXPECT_EQ(compiles, 2);
    EXPECT_TRUE(program.binary.empty());
    EXPECT_EQ(fileBytes(), (std::vector<std::uint8_t>{1, 2, 3, 4, 5, 6}));
}

}  // namespace
}  // namespace corvale
