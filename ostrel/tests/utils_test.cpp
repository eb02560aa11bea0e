/*
 * Tests that concatStrings and copyString return owned arrays holding exactly the joined or copied
 * text. Inputs include empty strings, a 300-byte string and UTF-16 with a surrogate pair, each
 * read back through takeArray for comparison.
 */
#include <ostrel/text/utils.h>

#include <gtest/gtest.h>

#include <string>

#include "support/owned_array.h"

using ostrel::testing::takeArray;

namespace {

TEST(TextCopies, ConcatAndCopy) {
    struct Case {
        std::string a, b;
    } cases[] = {{"", ""}, {"abc", ""}, {"", "xyz"}, {"data/", "file.png"}, {std::string(300, 'a'), "b"}};
    for (const Case& c : cases) {
        EXPECT_EQ(takeArray(ostrel::utils::concatStrings(c.a, c.b)), c.a + c.b);
        EXPECT_EQ(takeArray(ostrel::utils::copyString(c.a)), c.a);
    }
    const std::u16string wide = u"w\xE9de\xD83D\xDE00";
    EXPECT_EQ(takeArray(ostrel::utils::copyString(std::u16string_view(wide))), wide);
    EXPECT_EQ(takeArray(ostrel::utils::copyString(std::u16string_view())), u"");
}

}  // namespace
