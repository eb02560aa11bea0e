#include <ostrel/serialization/xml.h>

#include <ostrel/memory/memory.h>
#include <ostrel/text/utf8.h>

#include <cstdio>
#include <initializer_list>
#include <utility>

namespace ostrel {

namespace {

void printLine(std::initializer_list<std::string_view> pieces) {
    for (const std::string_view piece : pieces) std::fwrite(piece.data(), 1, piece.size(), stdout);
    std::fputc('\n', stdout);
}

constexpr char32_t kReplacement = 0xFFFD;

}  // namespace

XmlNode::XmlNode(String tag_, XmlNode* parent) : tag(std::move(tag_)) {
    if (parent != nullptr) parent->addChild(this);
}

XmlNode::~XmlNode() {
    // Descendants are deleted from a work list, each emptied of its children
    // first, rather than by recursion: a deep tree cannot exhaust the stack.
    Array<XmlNode*> pending;
    pending.appendSlice(children_.data());
    children_.free();
    while (pending.length() != 0) {
        XmlNode* node = pending[pending.length() - 1];
        pending.removeBack(1);
        pending.appendSlice(node->children_.data());
        node->children_.free();
        memory::Delete(node);
    }
}

XmlNode* XmlNode::firstChildByTag(std::string_view wanted) const {
    for (XmlNode* child : children_)
        if (child->tag.slice() == wanted) return child;
    return nullptr;
}

bool XmlNode::addChild(XmlNode* node) {
    if (node == nullptr || node->parent_ != nullptr || node == this) return false;
    // A node under itself would be deleted twice and never reached. Only a node
    // with children can be an ancestor, so a new leaf (every node the constructor
    // adds) needs no walk up the chain.
    if (node->children_.length() != 0)
        for (const XmlNode* n = parent_; n != nullptr; n = n->parent_)
            if (n == node) return false;
    children_.append(node);
    node->parent_ = this;
    return true;
}

void XmlNode::appendChar(char32_t codePoint) {
    const bool surrogate = codePoint >= 0xD800 && codePoint <= 0xDFFF;
    if (surrogate || codePoint > 0x10FFFF) codePoint = kReplacement;
    char bytes[4];
    const std::size_t n = Utf8Encoder().encode(codePoint, bytes);
    text.append(std::string_view(bytes, n));
}

String XmlNode::getText() const {
    String out;
    appendTextTo(out);
    return out;
}

void XmlNode::appendTextTo(String& out) const {
    out.append(text.slice());
    for (const XmlNode* child : children_) child->appendTextTo(out);
}

void XmlNode::printProperties(std::string_view indent) const {
    // The dictionary's walk is not const but changes nothing.
    const_cast<Dict<String>&>(properties).forEach([indent](std::string_view name, const String& value) {
        printLine({indent, name, " = ", value.slice()});
    });
}

void XmlNode::printTree(std::string_view indent) const {
    printProperties(indent);
    String deeper(indent);
    deeper.append(" ");
    for (const XmlNode* child : children_) {
        const std::string_view childTag = child->tag.slice();
        printLine({indent, "tag: ", childTag.empty() ? std::string_view("<anonymous>") : childTag});
        const String childText = child->getText();
        if (childText.length() != 0) printLine({indent, "text: ", childText.slice()});
        child->printTree(deeper.slice());
    }
}

XmlDocument::XmlDocument() : root_(memory::New<XmlNode>(String())) {}

XmlDocument::~XmlDocument() {
    memory::Delete(root_);
    if (prolog != nullptr) memory::Delete(prolog);
}

}  // namespace ostrel
