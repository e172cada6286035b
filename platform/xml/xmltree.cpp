/*
 * Keeps an XML settings document as a tree of XmlElement nodes that own their children, and reads
 * and writes it as a file. Loading decodes the bytes by byte-order mark, UTF-16 pattern or
 * declared encoding. A stream reader then builds the tree, keeping comments, processing
 * instructions, entity references and the DTD in place and dropping whitespace-only text. Nodes
 * before and after the root go to a prolog and an epilog. Writing passes the same node kinds to a
 * stream writer and encodes the result in code page 1251, with other characters as character
 * references. Attribute and child names are matched without regard to case.
 */
#include "platform/xml/xmltree.h"

#include "platform/base/exception.h"
#include "platform/base/readfile.h"
#include "platform/text/cp1251.h"
#include "platform/text/textdecode.h"

#include <QRegularExpression>
#include <QSaveFile>
#include <QStringDecoder>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

#include <algorithm>

namespace {

// Every attribute and child lookup uses this, so names that differ only in case count as the same
// name.
bool sameName(const QString &a, const QString &b) { return a.compare(b, Qt::CaseInsensitive) == 0; }

// The text of a document as the XML rules find its encoding: a byte-order
// mark, else the first characters in UTF-16 ("<" next to a zero byte),
// else the declaration's encoding. A document that declares none is in
// code page 1251, the one the program has always written.
QString decode(const QByteArray &bytes)
{
    using textdecode::Encoding;
    // fail throws whatever cause the decoder left, so each failing branch must set cause before it
    // is reached.
    QString cause;
    const auto fail = [&cause] { throw Exception(cause); };
    // With a byte-order mark, textdecode picks the encoding itself.
    if (bytes.startsWith("\xEF\xBB\xBF") || bytes.startsWith("\xFF\xFE") || bytes.startsWith("\xFE\xFF")) {
        std::optional<textdecode::Decoded> decoded = textdecode::decode(bytes, &cause);
        if (!decoded) fail();
        return std::move(decoded->text);
    }
    // Without a mark, a '<' followed by a zero byte shows UTF-16 little-endian, and one preceded
    // by a zero byte shows big-endian.
    if (bytes.size() >= 2 && bytes[0] == '<' && bytes[1] == '\0') {
        std::optional<QString> text = textdecode::decodeAs(bytes, Encoding::Utf16LE, &cause);
        if (!text) fail();
        return std::move(*text);
    }
    if (bytes.size() >= 2 && bytes[0] == '\0' && bytes[1] == '<') {
        std::optional<QString> text = textdecode::decodeAs(bytes, Encoding::Utf16BE, &cause);
        if (!text) fail();
        return std::move(*text);
    }
    QString declared;
    // Only the declaration up to "?>" is searched. Without "?>" nothing is searched and the
    // document counts as undeclared, so code page 1251 applies.
    if (bytes.startsWith("<?xml")) {
        const qsizetype end = bytes.indexOf("?>");
        static const QRegularExpression encoding(QStringLiteral("encoding\\s*=\\s*[\"']([^\"']*)[\"']"));
        const auto m = encoding.match(QString::fromLatin1(bytes.left(end < 0 ? 0 : end)));
        // The name is compared in lower case, so "UTF-8" and "utf-8" both match.
        if (m.hasMatch()) declared = m.captured(1).trimmed().toLower();
    }
    std::optional<QString> text;
    if (declared.isEmpty() || declared == QLatin1String("windows-1251") || declared == QLatin1String("cp1251")) {
        text = textdecode::decodeAs(bytes, Encoding::Cp1251, &cause);
    } else if (declared == QLatin1String("utf-8") || declared == QLatin1String("utf8")) {
        text = textdecode::decodeAs(bytes, Encoding::Utf8, &cause);
    } else if (declared.startsWith(QLatin1String("utf-16")) || declared.startsWith(QLatin1String("ucs-2"))) {
        // Its first characters would have shown two bytes each.
        cause = QStringLiteral("Документ объявлен в кодировке %1, но записан по байту на символ.").arg(declared);
    } else {
        // Any other name goes to Qt's decoder. A name Qt does not know is reported as unsupported,
        // and decoded text must still pass textdecode::notText.
        QStringDecoder other(declared.toLatin1().constData(), QStringConverter::Flag::Stateless);
        if (!other.isValid()) {
            cause = QStringLiteral("Кодировка документа «%1» не поддерживается.").arg(declared);
        } else {
            QString decoded = other(bytes);
            if (other.hasError())
                cause = QStringLiteral("Документ не является текстом в кодировке %1.").arg(declared);
            else if (cause = textdecode::notText(decoded); cause.isEmpty())
                text = std::move(decoded);
        }
    }
    if (!text) fail();
    return std::move(*text);
}

// The reader's own text, in English, follows as the technical cause.
QString readerError(QXmlStreamReader::Error error)
{
    switch (error) {
    case QXmlStreamReader::PrematureEndOfDocumentError: return QStringLiteral("документ оборван");
    case QXmlStreamReader::UnexpectedElementError: return QStringLiteral("неожиданный элемент");
    case QXmlStreamReader::NotWellFormedError: return QStringLiteral("документ составлен с ошибкой");
    default: break;
    }
    // Any other error kind gets a general message.
    return QStringLiteral("документ не прочитан");
}

// Code page 1251, with characters it has no byte for written as character
// references so that nothing is lost.
QByteArray encode(const QString &text)
{
    QByteArray out;
    out.reserve(text.size());
    for (char32_t c : text.toUcs4()) {
        // ASCII passes through unchanged. A real '?' is therefore written here, so a '?' from
        // fromUnicodeChar below always means that the character has no byte.
        if (c < 0x80) {
            out += char(c);
            continue;
        }
        // Characters above U+FFFF are never looked up. For example, U+1F600 is written as
        // "&#128512;".
        const char b = c <= 0xFFFF ? cp1251::fromUnicodeChar(QChar(char16_t(c))) : '?';
        if (b != '?')
            out += b;
        else
            out += "&#" + QByteArray::number(uint(c)) + ';';
    }
    return out;
}

// A name has no character reference form: a character the file's code
// page cannot hold would make the written document unreadable.
const QString &checkedName(const QString &name)
{
    // A lost character shows in the round trip through code page 1251: the decoded name no longer
    // equals the original.
    if (cp1251::toUnicode(cp1251::fromUnicode(name)) != name)
        throw Exception(
            QStringLiteral("XML: в имени «%1» есть символ, которого нет в кодовой странице 1251.").arg(name));
    return name;
}

// Declared ahead because elements and node lists write each other recursively.
void writeNodes(QXmlStreamWriter &w, const std::vector<XmlElement::Node> &nodes);

void writeElement(QXmlStreamWriter &w, const XmlElement &e)
{
    w.writeStartElement(checkedName(e.name()));
    for (const auto &[name, value] : e.attributes()) w.writeAttribute(checkedName(name), value);
    writeNodes(w, e.nodes());
    w.writeEndElement();
}

void writeNodes(QXmlStreamWriter &w, const std::vector<XmlElement::Node> &nodes)
{
    for (const auto &n : nodes) {
        switch (n.kind) {
        // Each node kind goes to the writer call of the same kind, in stored order.
        case XmlElement::Node::Element: writeElement(w, *n.element); break;
        case XmlElement::Node::Text: w.writeCharacters(n.text); break;
        case XmlElement::Node::CData: w.writeCDATA(n.text); break;
        case XmlElement::Node::Comment: w.writeComment(n.text); break;
        case XmlElement::Node::ProcessingInstruction: w.writeProcessingInstruction(n.target, n.text); break;
        case XmlElement::Node::EntityReference: w.writeEntityReference(n.text); break;
        case XmlElement::Node::Dtd: w.writeDTD(n.text); break;
        }
    }
}

// Builds a non-element node; target is used only by processing instructions.
XmlElement::Node textNode(XmlElement::Node::Kind kind, QString text, QString target = {})
{
    XmlElement::Node n;
    n.kind = kind;
    n.text = std::move(text);
    n.target = std::move(target);
    return n;
}

}  // namespace

bool XmlElement::hasAttribute(const QString &name) const
{
    return std::any_of(attributes_.begin(), attributes_.end(), [&](const auto &a) { return sameName(a.first, name); });
}

QString XmlElement::attribute(const QString &name, const QString &def) const
{
    for (const auto &[n, v] : attributes_)
        if (sameName(n, name)) return v;
    return def;
}

int XmlElement::intAttribute(const QString &name, int def) const
{
    if (!hasAttribute(name)) return def;
    bool ok = false;
    // A missing attribute gives def, but a present one that is not a decimal integer gives -1. For
    // example, " 12 " gives 12 and "x" gives -1.
    const int v = attribute(name).trimmed().toInt(&ok, 10);
    return ok ? v : -1;
}

bool XmlElement::boolAttribute(const QString &name, bool def) const
{
    // An empty or missing value gives def, and a decimal integer is true when non-zero, so the
    // "-1" written by setBoolAttribute reads as true. Any other text is true only when it is
    // "True" in any case.
    const QString v = attribute(name).trimmed();
    if (v.isEmpty()) return def;
    bool ok = false;
    const int n = v.toInt(&ok, 10);
    if (ok) return n != 0;
    return sameName(v, QStringLiteral("True"));
}

void XmlElement::setAttribute(const QString &name, const QString &value)
{
    // The first attribute that matches without regard to case is overwritten and keeps its stored
    // spelling; otherwise a new attribute is appended at the end.
    for (auto &a : attributes_)
        if (sameName(a.first, name)) {
            a.second = value;
            return;
        }
    attributes_.emplace_back(name, value);
}

void XmlElement::setIntAttribute(const QString &name, int value) { setAttribute(name, QString::number(value)); }

void XmlElement::setBoolAttribute(const QString &name, bool value)
{
    setAttribute(name, value ? QStringLiteral("-1") : QStringLiteral("0"));
}

void XmlElement::removeAttribute(const QString &name)
{
    // Removes every attribute that matches without regard to case, not just the first.
    std::erase_if(attributes_, [&](const auto &a) { return sameName(a.first, name); });
}

void XmlElement::clearAttributes() { attributes_.clear(); }

XmlElement *XmlElement::child(const QString &name) const
{
    // Returns the first matching element child, or nullptr; the element stays owned by this one.
    for (const auto &n : nodes_)
        if (n.kind == Node::Element && sameName(n.element->name(), name)) return n.element.get();
    return nullptr;
}

std::vector<XmlElement *> XmlElement::children() const
{
    std::vector<XmlElement *> out;
    for (const auto &n : nodes_)
        if (n.kind == Node::Element) out.push_back(n.element.get());
    return out;
}

std::vector<XmlElement *> XmlElement::children(const QString &name) const
{
    std::vector<XmlElement *> out;
    for (const auto &n : nodes_)
        if (n.kind == Node::Element && sameName(n.element->name(), name)) out.push_back(n.element.get());
    return out;
}

std::unique_ptr<XmlElement> XmlElement::clone() const
{
    // Deep copy: each node's fields are copied and element children are cloned recursively.
    auto copy = std::make_unique<XmlElement>(name_);
    copy->attributes_ = attributes_;
    for (const Node &n : nodes_) {
        Node c;
        c.kind = n.kind;
        c.text = n.text;
        c.target = n.target;
        if (n.element) c.element = n.element->clone();
        copy->nodes_.push_back(std::move(c));
    }
    return copy;
}

void XmlElement::assign(const XmlElement &other)
{
    if (&other == this) return;
    // Cloning first keeps other intact while this element's contents are replaced. This matters
    // when other is one of this element's own descendants.
    std::unique_ptr<XmlElement> copy = other.clone();
    name_ = copy->name_;
    attributes_ = std::move(copy->attributes_);
    nodes_ = std::move(copy->nodes_);
}

XmlElement &XmlElement::addChild(const QString &name)
{
    Node n;
    n.element = std::make_unique<XmlElement>(name);
    nodes_.push_back(std::move(n));
    // The returned reference stays valid as more nodes are added, since the element lives behind
    // its own pointer.
    return *nodes_.back().element;
}

XmlElement &XmlElement::childOrAdd(const QString &name)
{
    // Returns the first child of that name without regard to case, and adds one only when there is
    // none.
    if (XmlElement *e = child(name)) return *e;
    return addChild(name);
}

void XmlElement::removeChild(const XmlElement *element)
{
    // The element is destroyed with its node, so pointers to it or to its descendants no longer
    // refer to anything.
    std::erase_if(nodes_, [&](const Node &n) { return n.kind == Node::Element && n.element.get() == element; });
}

QString XmlElement::text() const
{
    QString out;
    // Text and CDATA nodes are joined in order; text inside child elements is not included.
    for (const auto &n : nodes_)
        if (n.kind == Node::Text || n.kind == Node::CData) out += n.text;
    return out;
}

void XmlElement::setText(const QString &text)
{
    // All existing text and CDATA is replaced by one text node placed first; an empty text leaves
    // none.
    std::erase_if(nodes_, [](const Node &n) { return n.kind == Node::Text || n.kind == Node::CData; });
    if (!text.isEmpty()) nodes_.insert(nodes_.begin(), textNode(Node::Text, text));
}

void XmlDocument::load(const QString &path)
{
    // Every failure, from reading or from parsing, is rethrown with the file's path ahead of its
    // cause.
    const auto failed = [&path](const QString &cause) {
        return Exception(QStringLiteral("Не удалось прочитать файл настроек «%1».\n\n%2").arg(path, cause));
    };
    std::optional<QByteArray> bytes;
    try {
        // The read is bounded at kMaxFileSize; a missing file comes back empty and is reported as
        // such.
        bytes = readfile::read(path, {kMaxFileSize, u"файл настроек"});
        if (!bytes) throw Exception(QStringLiteral("Файла нет."));
        loadFromBytes(*bytes);
    } catch (const Exception &e) {
        throw failed(e.message());
    }
}

void XmlDocument::loadFromBytes(const QByteArray &bytes)
{
    using Node = XmlElement::Node;
    // The size is checked here as well, since bytes may come from elsewhere than load.
    if (bytes.size() > kMaxFileSize)
        throw Exception(QStringLiteral("XML: документ больше %1 КБ.").arg(kMaxFileSize / 1024));
    std::unique_ptr<XmlElement> root;
    // open is the stack of unclosed elements. place puts a node into the innermost one, or into
    // the prolog or epilog when none is open.
    std::vector<Node> prolog, epilog;
    std::vector<XmlElement *> open;
    auto place = [&](Node n) {
        if (!open.empty())
            open.back()->nodes().push_back(std::move(n));
        else
            (root ? epilog : prolog).push_back(std::move(n));
    };

    QXmlStreamReader r(decode(bytes));
    r.setNamespaceProcessing(false);  // xmlns declarations stay ordinary attributes
    while (!r.atEnd()) {
        switch (r.readNext()) {
        case QXmlStreamReader::StartElement: {
            // At most kMaxDepth elements may be open at once; a deeper document is refused with
            // the reader's position.
            if (open.size() >= XmlDocument::kMaxDepth)
                throw Exception(QStringLiteral("XML: вложенность элементов глубже %1 уровней (%2:%3).")
                                    .arg(XmlDocument::kMaxDepth)
                                    .arg(r.lineNumber())
                                    .arg(r.columnNumber()));
            auto element = std::make_unique<XmlElement>(r.qualifiedName().toString());
            for (const auto &a : r.attributes())
                element->addAttribute(a.qualifiedName().toString(), a.value().toString());
            XmlElement *raw = element.get();
            // The first element opened with nothing open becomes the root; later ones go into the
            // innermost open element.
            if (open.empty()) {
                root = std::move(element);
            } else {
                Node n;
                n.element = std::move(element);
                open.back()->nodes().push_back(std::move(n));
            }
            // The new element is pushed after being placed, so the content that follows goes into
            // it.
            open.push_back(raw);
            break;
        }
        case QXmlStreamReader::EndElement: open.pop_back(); break;
        case QXmlStreamReader::Characters:
            // Layout between elements is ours to make again on writing.
            if (!open.empty() && !r.isWhitespace())
                place(textNode(r.isCDATA() ? Node::CData : Node::Text, r.text().toString()));
            break;
        case QXmlStreamReader::Comment: place(textNode(Node::Comment, r.text().toString())); break;
        case QXmlStreamReader::ProcessingInstruction:
            place(textNode(Node::ProcessingInstruction, r.processingInstructionData().toString(),
                           r.processingInstructionTarget().toString()));
            break;
        case QXmlStreamReader::EntityReference: place(textNode(Node::EntityReference, r.name().toString())); break;
        case QXmlStreamReader::DTD: place(textNode(Node::Dtd, r.text().toString())); break;
        default: break;
        }
    }
    // The message gives the translated error kind, then the reader's line and column, then its own
    // text.
    if (r.hasError())
        throw Exception(QStringLiteral("XML: %1 (%2:%3).\n%4")
                            .arg(readerError(r.error()))
                            .arg(r.lineNumber())
                            .arg(r.columnNumber())
                            .arg(r.errorString()));
    if (!root) throw Exception(QStringLiteral("XML: в документе нет корневого элемента."));
    // The members are replaced only after a complete read, so a failed load leaves the previous
    // tree untouched.
    root_ = std::move(root);
    prolog_ = std::move(prolog);
    epilog_ = std::move(epilog);
}

QByteArray XmlDocument::toBytes() const
{
    // The writer emits no declaration of its own, so the windows-1251 one that matches encode is
    // prepended, and a final newline is appended.
    QString text;
    QXmlStreamWriter w(&text);
    w.setAutoFormatting(true);
    w.setAutoFormattingIndent(2);
    writeNodes(w, prolog_);
    if (root_) writeElement(w, *root_);
    writeNodes(w, epilog_);
    return "<?xml version=\"1.0\" encoding=\"windows-1251\"?>" + encode(text) + "\n";
}

void XmlDocument::save(const QString &path) const
{
    // QSaveFile replaces the target only on commit, so a failed write leaves the old settings file
    // in place.
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(toBytes()) < 0 || !f.commit())
        throw Exception(QStringLiteral("Не удалось записать файл настроек «%1».\n\n%2").arg(path, f.errorString()));
}

XmlElement &XmlDocument::setRoot(const QString &name)
{
    // A new root discards the old tree together with its prolog and epilog, and references into
    // the old tree become invalid.
    root_ = std::make_unique<XmlElement>(name);
    prolog_.clear();
    epilog_.clear();
    return *root_;
}
