/*
 * Tests XmlNode and XmlDocument: UTF-8 encoding of appended characters, child lookup by tag, text
 * gathered from a subtree, the rules addChild keeps about one parent per node, printing a tree,
 * and building and freeing a very deep chain. makeNode allocates each node with memory::New and
 * attaches it to its parent when it is constructed. The document owns its root and everything
 * under it, so no test deletes attached nodes itself.
 */
#include <ostrel/serialization/xml.h>

#include <ostrel/memory/memory.h>

#include <gtest/gtest.h>

#include <string>

using namespace ostrel;

namespace {

// The constructor's parent argument both sets parent() and appends the node to that parent's
// children, as the tree test checks; the text is then added one code point at a time.
XmlNode* makeNode(std::string_view tag, XmlNode* parent, std::u32string_view text = {}) {
    XmlNode* node = memory::New<XmlNode>(String(tag), parent);
    for (const char32_t c : text) node->appendChar(c);
    return node;
}

// Copies the String's bytes so EXPECT_EQ can compare and print them.
std::string bytes(const String& s) {
    return std::string(s.slice());
}

}  // namespace

TEST(XmlNode, AppendCharEncodesUtf8) {
    const struct {
        char32_t codePoint;
        std::string_view encoded;
    } cases[] = {
        {0x41, "A"},
        {0xE9, "\xC3\xA9"},
        {0x7FF, "\xDF\xBF"},
        {0x20AC, "\xE2\x82\xAC"},
        {0xFFFF, "\xEF\xBF\xBF"},
        {0x1F600, "\xF0\x9F\x98\x80"},
        {0x10FFFF, "\xF4\x8F\xBF\xBF"},
        // Not characters: the replacement character instead of invalid UTF-8.
        {0xD800, "\xEF\xBF\xBD"},
        {0x110000, "\xEF\xBF\xBD"},
        {0xFFFFFFFF, "\xEF\xBF\xBD"},
    };
    for (const auto& c : cases) {
        XmlNode node{String("t")};
        // The leading '<' checks that appendChar adds to existing text rather than replacing it.
        node.appendChar('<');
        node.appendChar(c.codePoint);
        EXPECT_EQ(bytes(node.text), "<" + std::string(c.encoded)) << std::hex << std::uint32_t{c.codePoint};
    }
}

TEST(XmlNode, TreeLookupAndText) {
    XmlDocument document;
    XmlNode& root = document.root();
    XmlNode* a = makeNode("item", &root, U"a");
    XmlNode* b = makeNode("item", a, U"b");
    XmlNode* c = makeNode("other", a, U"c");
    makeNode("item", b, U"d");

    EXPECT_EQ(a->parent(), &root);
    ASSERT_EQ(a->children().size(), 2u);
    EXPECT_EQ(a->children()[0], b);
    // firstChildByTag matches the whole tag, so "othe" and "" find nothing; with two children
    // tagged "item", the first one, b, is returned.
    EXPECT_EQ(a->firstChildByTag("item"), b);
    EXPECT_EQ(a->firstChildByTag("other"), c);
    EXPECT_EQ(a->firstChildByTag("othe"), nullptr);
    EXPECT_EQ(a->firstChildByTag(""), nullptr);
    EXPECT_EQ(c->firstChildByTag("item"), nullptr);

    // getText joins a node's own text with its children's in depth-first order: a, then b and its
    // child d, then c.
    EXPECT_EQ(bytes(a->getText()), "abdc");
    EXPECT_EQ(bytes(root.getText()), "abdc");
    EXPECT_EQ(bytes(c->getText()), "c");
    EXPECT_EQ(bytes(XmlNode(String("empty")).getText()), "");
}

TEST(XmlNode, AddChildRefusesASecondOwner) {
    XmlDocument document;
    XmlNode& root = document.root();
    XmlNode* a = makeNode("a", &root);
    XmlNode* b = makeNode("b", a);
    XmlNode* loose = makeNode("loose", nullptr);

    // addChild refuses null, a node that already has a parent, the node itself and any of its
    // ancestors. A loose node is accepted once and then counts as owned.
    EXPECT_FALSE(root.addChild(nullptr));
    EXPECT_FALSE(root.addChild(b));    // already under a
    EXPECT_FALSE(a->addChild(a));      // itself
    EXPECT_FALSE(b->addChild(&root));  // an ancestor
    EXPECT_TRUE(b->addChild(loose));
    EXPECT_FALSE(a->addChild(loose));
    EXPECT_EQ(loose->parent(), b);
    EXPECT_EQ(root.children().size(), 1u);
    EXPECT_EQ(a->children().size(), 1u);
    // The document deletes every node exactly once (checked by the sanitizers).
}

TEST(XmlNode, PrintTree) {
    // Read before the document exists, so the check at the end sees every allocation made in the
    // block returned.
    const std::uint64_t before = memory::allocatedMemory.load();
    ::testing::internal::CaptureStdout();
    {
        XmlDocument document;
        // printTree on the root does not print the prolog, but its memory must be released along
        // with the document for the final allocation check to pass.
        document.prolog = makeNode("?xml", nullptr);
        XmlNode& root = document.root();
        root.properties.set("version", String("1"));
        makeNode("", &root, U"x");
        XmlNode* list = makeNode("list", &root);
        list->properties.set("kind", String("plain"));
        makeNode("entry", list, U"\u00E9");
        makeNode("blank", list);
        // printTree writes the node's properties, then, for each child, its tag (<anonymous> when
        // empty) and its gathered text when that text is not empty, and recurses with one more
        // space of prefix. So list shows é from its entry, and blank gets no text line.
        root.printTree("> ");
    }
    EXPECT_EQ(::testing::internal::GetCapturedStdout(),
              "> version = 1\n"
              "> tag: <anonymous>\n"
              "> text: x\n"
              "> tag: list\n"
              "> text: \xC3\xA9\n"
              ">  kind = plain\n"
              ">  tag: entry\n"
              ">  text: \xC3\xA9\n"
              ">  tag: blank\n");
    // Every node, string and property created in the block has been freed.
    EXPECT_EQ(memory::allocatedMemory.load(), before);
}

TEST(XmlNode, ADeepChainIsBuiltAndFreedWithoutRecursion) {
    // A hundred thousand levels: a new leaf joins its parent without a walk up the
    // chain, and the tree is freed without a call per level.
    constexpr int depth = 100000;
    // The chain is built downward from a loose top that has no parent until it is added to the
    // document below.
    XmlNode* top = makeNode("top", nullptr);
    XmlNode* leaf = top;
    for (int level = 0; level < depth; ++level) leaf = makeNode("n", leaf);
    // A node with children still may not go under its own descendant.
    EXPECT_FALSE(leaf->addChild(top));
    XmlDocument document;
    // The whole chain moves under the root in one call, and the document frees it.
    EXPECT_TRUE(document.root().addChild(top));
    EXPECT_EQ(leaf->parent()->children().size(), 1u);

    // A loose tree, deleted directly, frees the same way.
    XmlNode* loose = makeNode("loose", nullptr);
    for (int level = 0; level < depth; ++level) loose = makeNode("n", loose);
    while (loose->parent() != nullptr) loose = loose->parent();
    memory::Delete(loose);
}
