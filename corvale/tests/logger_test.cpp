/*
 * Tests the logger's global switches by capturing standard output and reading back the log file
 * and the in-memory buffer. These switches are: the enabled flag, the stdout, file and buffer
 * outputs, the time and level tags, the minimum level and the time-tag provider. Each fixture test
 * calls restoreDefaults on entry and exit, so no switch, open file or buffer carries over between
 * tests. fixedTag stands in for the time stamp with "[T]" and counts its calls, so tests can check
 * when a tag is asked for. Message pieces, capped printable text and lines written from two
 * threads at once are checked too.
 */
#include <corvale/core/logger.h>

#include <ostrel/text/str.h>

#include <gtest/gtest.h>

#include <unistd.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <limits>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace logger = corvale::logger;
using logger::LogLevel;

namespace {

// Atomic so that the count stays exact when lines are logged from more than one thread at once.
std::atomic<int> providerCalls{0};
std::string fixedTag() {
    ++providerCalls;
    return "[T]";
}

// Binary read keeps the bytes exact for comparison. A file that cannot be opened yields an empty
// string.
std::string readFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// getline drops each '\n', and a final newline adds no empty entry, so "a\nb\n" gives two lines.
std::vector<std::string> splitLines(const std::string& text) {
    std::vector<std::string> lines;
    std::stringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

class LoggerTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Resetting here also covers a first test or one after a failure that skipped TearDown.
        restoreDefaults();
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        // The process id and test name keep directories of parallel runs and of different tests
        // apart.
        dir_ = std::filesystem::temp_directory_path() /
               ("logger_test_" + std::to_string(::getpid()) + "_" + info->name());
        std::filesystem::create_directories(dir_);
        logger::timeTagProvider = &fixedTag;
        providerCalls = 0;
    }
    void TearDown() override {
        restoreDefaults();
        std::filesystem::remove_all(dir_);
    }
    // The file is closed and the buffer freed before the switches are reset, so each test starts
    // with no open file and an empty buffer.
    static void restoreDefaults() {
        logger::closeLogFile();
        logger::freeLogBuffer();
        logger::enabled = true;
        logger::toStdout = true;
        logger::toFile = false;
        logger::toBuffer = false;
        logger::timestampTags = false;
        logger::levelTags = true;
        logger::minimumLevel = 0;
        logger::timeTagProvider = &logger::defaultTimeTag;
    }
    // Standard output of running `body`.
    template <class F>
    static std::string stdoutOf(F body) {
        ::testing::internal::CaptureStdout();
        body();
        // Without this flush, text still held in stdout's buffer could miss the capture.
        std::fflush(stdout);
        return ::testing::internal::GetCapturedStdout();
    }

    std::filesystem::path dir_;
};

// A level tag is followed by a space. Levels 0 and 6 have no tag, so "[T]" runs straight into the
// text.
TEST_F(LoggerTest, LineLayoutFollowsTheTagSwitches) {
    struct Case {
        bool timeTags, levelTags;
        LogLevel level;
        const char* line;
    } cases[] = {
        {true, true, LogLevel::Info, "[T][Info] message\n"},
        {true, false, LogLevel::Info, "[T] message\n"},
        {false, true, LogLevel::Info, "[Info] message\n"},
        {false, false, LogLevel::Info, "message\n"},
        {false, true, LogLevel::Debug, "[Debug] message\n"},
        {false, true, LogLevel::Warning, "[Warning] message\n"},
        {false, true, LogLevel::Error, "[Error] message\n"},
        {true, true, LogLevel::FatalError, "[T][Fatal error] message\n"},
        {true, true, static_cast<LogLevel>(0), "[T]message\n"},
        {false, true, static_cast<LogLevel>(6), "message\n"},
    };
    for (const Case& c : cases) {
        logger::timestampTags = c.timeTags;
        logger::levelTags = c.levelTags;
        EXPECT_EQ(stdoutOf([&] { logger::log(c.level, "mess", "age"); }), c.line);
    }
    // The provider is called once for every written line, including the six cases whose time tag
    // is off, so the count is ten.
    EXPECT_EQ(providerCalls.load(), static_cast<int>(std::size(cases)));

    // Without a provider the time tag is empty.
    logger::timeTagProvider = nullptr;
    // Even with no provider, the separating space stays, so the line starts with a space.
    logger::timestampTags = true;
    logger::levelTags = false;
    EXPECT_EQ(stdoutOf([] { logger::logInfo("x"); }), " x\n");
}

TEST_F(LoggerTest, MinimumLevelDropsLowerLevels) {
    // Rows: minimum level; columns: whether levels 0..5 are written.
    struct Case {
        // A level is written when it is at least the minimum, so a minimum of 6 drops all of 0..5.
        std::uint32_t minimum;
        bool written[6];
    } cases[] = {
        {0, {true, true, true, true, true, true}},       {1, {false, true, true, true, true, true}},
        {3, {false, false, false, true, true, true}},    {5, {false, false, false, false, false, true}},
        {6, {false, false, false, false, false, false}},
    };
    for (const Case& c : cases) {
        logger::minimumLevel = c.minimum;
        for (std::uint32_t level = 0; level <= 5; ++level) {
            const std::string out = stdoutOf([&] { logger::log(static_cast<LogLevel>(level), "m"); });
            EXPECT_EQ(!out.empty(), c.written[level]) << c.minimum << " " << level;
        }
    }
    // Lines that are dropped never ask for a time tag.
    logger::minimumLevel = 3;
    // logInfo falls below a minimum of 3, and the count must stay 0 because a dropped line asks
    // the provider nothing.
    providerCalls = 0;
    stdoutOf([] { logger::logInfo("dropped"); });
    EXPECT_EQ(providerCalls.load(), 0);
}

// Even a fatal error is silenced, and the log file is not even created.
TEST_F(LoggerTest, DisabledLoggerSilencesEveryOutput) {
    logger::toBuffer = true;
    logger::setLogFile((dir_ / "silent.log").string());
    logger::enabled = false;
    EXPECT_EQ(stdoutOf([] { logger::logFatalError("fatal"); }), "");
    EXPECT_FALSE(std::filesystem::exists(dir_ / "silent.log"));
    EXPECT_EQ(logger::buffer(), "");
}

// The text of a message made of the pieces.
template <class... Pieces>
std::string text(const Pieces&... pieces) {
    // The comma fold appends the pieces left to right into s.
    std::string s;
    (logger::detail::appendPiece(s, pieces), ...);
    return s;
}

// These cases show the following: 8-bit integers print as numbers rather than characters, and
// floats use the shortest form, so 0.1f gives "0.1". Arrays print as "[a, b]", and an empty one as
// "[]". A null char pointer or an empty String adds nothing.
TEST_F(LoggerTest, PiecesAreWrittenInTheirTextForm) {
    struct Named {
        std::string_view toString() const { return "named"; }
    };
    // Its length comes from the array type, so all four bytes are written without a terminator.
    const char raw[4] = {'a', 'b', 'c', 'd'};  // no terminator
    const char* nothing = nullptr;
    const std::int64_t pair[2] = {-1, 4};
    struct Case {
        std::string got;
        const char* expected;
    } cases[] = {
        {text(-42, ' ', std::uint8_t{7}, ' ', std::uint8_t{255}, ' ', std::int8_t{-128}), "-42 7 255 -128"},
        {text(std::numeric_limits<std::uint64_t>::max(), ' ', std::numeric_limits<std::int64_t>::min()),
         "18446744073709551615 -9223372036854775808"},
        {text(0.1f, '|', 0.1, '|', 1e20, '|', -2.5f, '|', std::numeric_limits<double>::infinity()),
         "0.1|0.1|1e+20|-2.5|inf"},
        {text(std::array<int, 3>{1, 2, 3}, pair, std::array<int, 0>{}, std::array<float, 1>{0.5f}),
         "[1, 2, 3][-1, 4][][0.5]"},
        {text(raw, std::string("|"), Named{}, std::string_view("|"), true, "|", nothing), "abcd|named|true|"},
        {text("file ", ostrel::String("a/b.conf"), " or ", ostrel::String()), "file a/b.conf or "},
    };
    for (const Case& c : cases) EXPECT_EQ(c.got, c.expected);

    logger::levelTags = false;
    EXPECT_EQ(stdoutOf([] { logger::logWarning("Cannot open \"", std::string("a.png"), "\" (", 3, ")"); }),
              "Cannot open \"a.png\" (3)\n");
}

// The buffer gets a level tag even with levelTags off and never gets "[T]". Level 9 has no tag, so
// "two" is bare.
TEST_F(LoggerTest, BufferTakesTheLevelTagButNeverTheTimeTag) {
    logger::toBuffer = true;
    logger::toStdout = false;
    logger::timestampTags = true;
    logger::levelTags = false;
    logger::logInfo("one");
    logger::log(static_cast<LogLevel>(9), "two");
    logger::logError("three ", 3);
    EXPECT_EQ(logger::buffer(), "[Info] one\ntwo\n[Error] three 3\n");
    logger::freeLogBuffer();
    EXPECT_EQ(logger::buffer(), "");
}

// setLogFile only records the name and turns toFile on. The first line written afterwards opens
// and truncates the file.
TEST_F(LoggerTest, LogFileIsOpenedByTheNextLineAndTruncated) {
    const auto path = dir_ / "run.log";
    { std::ofstream(path) << "old contents of an earlier run\n"; }
    logger::timestampTags = true;
    logger::setLogFile(path.string());
    EXPECT_TRUE(logger::toFile);
    EXPECT_EQ(logger::fileName(), path.string());
    EXPECT_EQ(readFile(path), "old contents of an earlier run\n");  // not opened yet

    EXPECT_EQ(stdoutOf([] { logger::logInfo("first"); }), "[T][Info] first\n");
    EXPECT_EQ(readFile(path), "[T][Info] first\n");  // flushed after every line

    // A new name while the file is open changes the name only.
    const auto other = dir_ / "other.log";
    // While the file is open, the new name is only recorded. Lines keep going to run.log, and
    // other.log is never created.
    logger::setLogFile(other.string());
    logger::toStdout = false;
    logger::logDebug("second");
    EXPECT_EQ(readFile(path), "[T][Info] first\n[T][Debug] second\n");
    EXPECT_FALSE(std::filesystem::exists(other));

    // A line after closing does not reopen, and so does not wipe, the finished log.
    logger::closeLogFile();
    // This line must not reopen, and so must not truncate, the closed file.
    logger::logInfo("after close");
    EXPECT_EQ(readFile(path), "[T][Info] first\n[T][Debug] second\n");
    EXPECT_FALSE(std::filesystem::exists(other));
}

// The stdout line comes first, then one error line. After that, toFile is off and the name
// cleared, so "two" does not try the file again.
TEST_F(LoggerTest, UnopenableLogFileIsReportedOnceAndDropped) {
    const auto path = dir_ / "missing-folder" / "run.log";
    logger::setLogFile(path.string());
    const std::string out = stdoutOf([] {
        logger::logInfo("one");
        logger::logInfo("two");
    });
    const auto lines = splitLines(out);
    ASSERT_EQ(lines.size(), 3u) << out;
    EXPECT_EQ(lines[0], "[Info] one");
    // rfind at position 0 checks only the prefix, as the error line may carry more text after the
    // path.
    EXPECT_EQ(lines[1].rfind("[Logger Error] Failed to open log file: " + path.string(), 0), 0u) << lines[1];
    EXPECT_EQ(lines[2], "[Info] two");
    EXPECT_FALSE(logger::toFile);
    EXPECT_EQ(logger::fileName(), "");
}

TEST_F(LoggerTest, DefaultTimeTagIsDayMonthYearAndTime) {
    const std::string tag = logger::defaultTimeTag();
    const std::string mask = "[00.00.0000 00:00:00]";
    ASSERT_EQ(tag.size(), mask.size()) << tag;
    // Each '0' in the mask must be a digit, and every other character must match exactly.
    for (std::size_t i = 0; i < mask.size(); ++i) {
        if (mask[i] == '0')
            EXPECT_TRUE(tag[i] >= '0' && tag[i] <= '9') << tag;
        else
            EXPECT_EQ(tag[i], mask[i]) << tag;
    }
    int day = 0, month = 0, year = 0, hour = 0, minute = 0, second = 0;
    ASSERT_EQ(std::sscanf(tag.c_str(), "[%d.%d.%d %d:%d:%d]", &day, &month, &year, &hour, &minute, &second),
              6);
    // A second of 60 is allowed for a leap second.
    EXPECT_TRUE(day >= 1 && day <= 31 && month >= 1 && month <= 12 && year >= 2024 && hour <= 23 &&
                minute <= 59 && second <= 60)
        << tag;
}

// Control bytes become "?", and the cap cuts before the character it would split
// (never inside a UTF-8 sequence); bytes at the cap that are no UTF-8 character
// are cut at the cap.
TEST(LoggerPrintable, ReplacesControlBytesAndCapsAtWholeCharacters) {
    // sha60 is 60 two-byte characters, or 120 bytes. sha49 keeps 98 bytes, which is 49 whole
    // characters.
    std::string sha60;
    for (int i = 0; i < 60; ++i) sha60 += "\u0428";  // Ш, two bytes
    const std::string sha49 = sha60.substr(0, 98);
    const struct {
        std::string text;
        std::size_t cap;
        std::string expected;
    } cases[] = {
        {"plain", 100, "plain"},
        {"a\nb\rc\x7F\x1B", 100, "a?b?c??"},
        {"abcdef", 3, "abc..."},
        {"abc", 3, "abc"},
        {"a" + sha60, 100, "a" + sha49 + "..."},
        {"a" + sha60, 101, "a" + sha60.substr(0, 100) + "..."},
        // A three-byte character (€) and a four-byte one (😀) across the cap.
        {"ab\u20AC", 3, "ab..."},
        {"ab\u20AC", 4, "ab..."},
        {"ab\u20ACc", 5, "ab\u20AC..."},
        {"x\U0001F600y", 2, "x..."},
        {"x\U0001F600y", 4, "x..."},
        {"x\U0001F600y", 5, "x\U0001F600..."},
        // Not UTF-8 at the cap: a run of continuation bytes is cut where the cap falls.
        {"a\x80\x80\x80\x80\x80\x80", 5, "a\x80\x80\x80\x80..."},
        {"ab\x80\x80\x80\x80", 4, "ab\x80\x80..."},
        // ... also where the run starts the text: the cut stays at the cap.
        {"\x80\x80\x80", 1, "\x80..."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(logger::printable(c.text, c.cap), c.expected);
    }
}

// Each of the 300 lines per thread carries its index, so every line is distinct. Any lost, merged
// or duplicated line lowers the set's size below 600.
TEST_F(LoggerTest, LinesOfTwoThreadsNeverMix) {
    const auto path = dir_ / "threads.log";
    logger::setLogFile(path.string());
    constexpr int kLines = 300;
    const std::string payloadA(150, 'a'), payloadB(150, 'b');
    const std::string out = stdoutOf([&] {
        // Opening the file here means the other thread only writes to an already open file.
        logger::logInfo("start");  // opens the file on this thread, as the application does
        std::thread other([&] {
            for (int i = 0; i < kLines; ++i) logger::logInfo(payloadB, " ", i);
        });
        for (int i = 0; i < kLines; ++i) logger::logWarning(payloadA, " ", i);
        other.join();
    });
    for (const std::string& text : {out, readFile(path)}) {
        const auto lines = splitLines(text);
        // The 600 payload lines plus "start", on both stdout and in the file.
        ASSERT_EQ(lines.size(), 2u * kLines + 1);
        std::set<std::string> seen;
        for (const std::string& line : lines) {
            if (line == "[Info] start") continue;
            const bool a = line.rfind("[Warning] " + payloadA + " ", 0) == 0;
            const bool b = line.rfind("[Info] " + payloadB + " ", 0) == 0;
            ASSERT_TRUE(a || b) << line;
            seen.insert(line);
        }
        EXPECT_EQ(seen.size(), 2u * kLines);
    }
}

}  // namespace
