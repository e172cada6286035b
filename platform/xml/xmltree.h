#pragma once

#include <QString>

#include <memory>
#include <utility>
#include <vector>

// A small XML element tree for the program's settings documents: elements
// with attributes and children, names matched without regard to case (the
// first match wins), and everything the program does not know (comments,
// text, processing instructions, attribute order) kept when written back.
class XmlElement {
public:
    explicit XmlElement(QString name) : name_(std::move(name)) {}
    XmlElement(const XmlElement &) = delete;
    XmlElement &operator=(const XmlElement &) = delete;

    const QString &name() const { return name_; }

    // A free-standing deep copy: name, attributes and every node.
    std::unique_ptr<XmlElement> clone() const;
    // Takes the name, attributes and nodes of a copy of `other`.
    void assign(const XmlElement &other);

    // Attributes.
    bool hasAttribute(const QString &name) const;
    QString attribute(const QString &name, const QString &def = {}) const;
    // Decimal; a missing attribute gives def, one that is no integer -1.
    int intAttribute(const QString &name, int def) const;
    // A number (0 false, any other true) or "True"/"False" in any case; a
    // missing or empty attribute gives def, any other text false.
    bool boolAttribute(const QString &name, bool def) const;
    // Replaces the first attribute of that name (keeping its place and
    // spelling) or appends one.
    void setAttribute(const QString &name, const QString &value);
    // Appends one even when an attribute of that name exists (as a document
    // read from a file may hold names differing in case only).
    void addAttribute(const QString &name, const QString &value) { attributes_.emplace_back(name, value); }
    void setIntAttribute(const QString &name, int value);
    void setBoolAttribute(const QString &name, bool value);  // "-1" or "0"
    void removeAttribute(const QString &name);
    void clearAttributes();
    const std::vector<std::pair<QString, QString>> &attributes() const { return attributes_; }

    // Child elements.
    XmlElement *child(const QString &name) const;  // first match, nullptr when none
    std::vector<XmlElement *> children() const;
    std::vector<XmlElement *> children(const QString &name) const;
    XmlElement &addChild(const QString &name);
    // The first child of that name, added when missing.
    XmlElement &childOrAdd(const QString &name);
    void removeChild(const XmlElement *element);

    // The element's own character data (its text pieces joined).
    QString text() const;
    void setText(const QString &text);  // replaces every text piece

    // Every node in document order: elements and the content kept as it is.
    struct Node {
        enum Kind { Element, Text, CData, Comment, ProcessingInstruction, EntityReference, Dtd };
        Kind kind = Element;
        std::unique_ptr<XmlElement> element;
        QString text;    // text, comment, the DTD, an entity's name, or a PI's data
        QString target;  // processing instruction target
    };
    const std::vector<Node> &nodes() const { return nodes_; }
    std::vector<Node> &nodes() { return nodes_; }

private:
    QString name_;
    std::vector<std::pair<QString, QString>> attributes_;
    std::vector<Node> nodes_;
};

// A document: its root element and what stands outside it. Files are read
// and written in code page 1251 (a file declared as UTF-8 is read as such).
class XmlDocument {
public:
    XmlDocument() = default;

    // Settings documents are a few levels deep; a deeper file is refused
    // before its tree could exhaust the stack of the recursive writer and
    // destructor.
    static constexpr size_t kMaxDepth = 256;
    // Settings documents are kilobytes; every element costs about a hundred
    // bytes of tree, so the tree of a larger file is not built.
    static constexpr qint64 kMaxFileSize = 4 * 1024 * 1024;

    // Throws Exception (with the file name and the parser's message) when
    // the file cannot be read or is no well-formed document.
    void load(const QString &path);
    void loadFromBytes(const QByteArray &bytes);
    // Writes atomically; throws Exception when the file cannot be written or
    // an element or attribute name has a character code page 1251 lacks.
    void save(const QString &path) const;
    QByteArray toBytes() const;

    XmlElement *root() const { return root_.get(); }
    // Starts an empty document with a root of this name.
    XmlElement &setRoot(const QString &name);

private:
    std::unique_ptr<XmlElement> root_;
    std::vector<XmlElement::Node> prolog_;  // comments and PIs before the root
    std::vector<XmlElement::Node> epilog_;
};
