// An in-memory tree of XML elements: nodes with a tag, UTF-8 text, attributes and
// children, and a document that owns the root. There is no reader or writer; the
// tree is built in code, searched by tag, and printed on standard output for
// inspection.
#pragma once

#include <ostrel/container/array.h>
#include <ostrel/container/dict.h>
#include <ostrel/text/str.h>

#include <span>
#include <string_view>

namespace ostrel {

// A node owns its children and deletes them with itself, so it is deleted only as
// a root or through its parent. A node is a child of at most one parent.
class XmlNode {
public:
    // With a parent, the node becomes that parent's last child.
    explicit XmlNode(String tag, XmlNode* parent = nullptr);
    XmlNode(const XmlNode&) = delete;
    XmlNode& operator=(const XmlNode&) = delete;
    virtual ~XmlNode();

    XmlNode* parent() const { return parent_; }
    std::span<XmlNode* const> children() const { return children_.data(); }

    // The first child, in insertion order, whose tag has the same bytes; null when none.
    virtual XmlNode* firstChildByTag(std::string_view tag) const;
    // Takes ownership of a node made with memory::New and appends it to the
    // children. Refuses (false, nothing changes) null, a node that already has a
    // parent, and this node or one of its ancestors.
    virtual bool addChild(XmlNode* node);
    // Appends the code point in UTF-8; a surrogate or a value above 0x10FFFF
    // appends U+FFFD instead.
    virtual void appendChar(char32_t codePoint);
    // The node's own text followed by the text of each child, in order, recursively.
    virtual String getText() const;
    // One line per attribute: indent, name, " = ", value.
    virtual void printProperties(std::string_view indent) const;
    // The attributes, then for each child its tag (or "<anonymous>"), its text when
    // there is one, and its own tree one space further in.
    virtual void printTree(std::string_view indent) const;

    String tag;
    String text;
    // Attribute values by name; the dictionary keeps its own copies of the names.
    Dict<String> properties;

private:
    void appendTextTo(String& out) const;

    XmlNode* parent_ = nullptr;
    Array<XmlNode*> children_;
};

class XmlDocument {
public:
    // Makes the root: an empty tag and no parent.
    XmlDocument();
    XmlDocument(const XmlDocument&) = delete;
    XmlDocument& operator=(const XmlDocument&) = delete;
    virtual ~XmlDocument();

    XmlNode& root() { return *root_; }
    const XmlNode& root() const { return *root_; }

    // Optional; made with memory::New and deleted with the document.
    XmlNode* prolog = nullptr;

private:
    XmlNode* root_;
};

}  // namespace ostrel
