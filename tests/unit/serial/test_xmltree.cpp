/*
 * Unit tests for the XML tree. XmlDocument loads bytes or a file into XmlElement nodes, and
 * elements and attributes are found by name regardless of case. The integer and boolean readers
 * apply the settings file's rules for bad, empty and missing values. Saving writes windows-1251
 * and keeps comments, processing instructions and elements the program never reads, so a reload
 * gives identical bytes. A failed load throws Exception and keeps the previous tree. Nesting depth
 * and file size are capped, and element or attribute names outside the code page make writing
 * throw.
 */
#include "platform/xml/xmltree.h"

#include "platform/base/exception.h"
#include "platform/text/cp1251.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

namespace {

// Settings sample with CRLF line ends, a comment and a processing instruction. It has attributes
// whose names differ only in case, two sibling modem elements and an empty attribute value. The
// future element holds an entity and a CDATA section that no code here knows about.
const char kDevices[] =
    "<?xml version=\"1.0\" encoding=\"windows-1251\"?>\r\n"
    "<!-- written by hand -->\r\n"
    "<Devices>\r\n"
    "  <terminals><ITEMS>\r\n"
    "    <item id=\"3\" conn=\"COM2\"><com BaudRate=\"19200\" parity=\"x\"/></item>\r\n"
    "    <item id=\"4\" CONN=\"modem\" conn=\"COM9\"><modem tel=\"+7 (900) 1\"/></item>\r\n"
    "  </ITEMS></terminals>\r\n"
    "  <modem enabled=\"-1\" conn=\"COM5\" cusd=\"*100#\"><future level=\"2\">keep &amp; me<![CDATA[<raw>]]></future></modem>\r\n"
    "  <modem conn=\"COM6\"/>\r\n"
    "  <cardreader enabled=\"0\" Adr=\"12\" type=\"\"/>\r\n"
    "  <?app-hint keep this?>\r\n"
    "</Devices>\r\n";

// Returns a freshly loaded document; loadFromBytes throws Exception on bad input, so a bad buffer
// never reaches the caller as a half-built tree.
XmlDocument parse(const QByteArray &bytes)
{
    XmlDocument doc;
    doc.loadFromBytes(bytes);
    return doc;
}

TEST(XmlTree, NamesMatchWithoutCaseAndTheFirstMatchWins)
{
    const XmlDocument doc = parse(kDevices);
    XmlElement *root = doc.root();
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->name(), QStringLiteral("Devices"));
    // child() takes the first match ignoring case, so "TERMINALS" and "items" find the lowercase
    // terminals and the uppercase ITEMS; the chain has no null check and relies on both being
    // present.
    XmlElement *items = root->child(QStringLiteral("TERMINALS"))->child(QStringLiteral("items"));
    ASSERT_NE(items, nullptr);
    const auto list = items->children();
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[1]->attribute(QStringLiteral("conn")), QStringLiteral("modem"));  // "CONN" comes first
    EXPECT_EQ(root->child(QStringLiteral("MODEM"))->attribute(QStringLiteral("Conn")), QStringLiteral("COM5"));
    // children(name) returns every case-insensitive match, here both modem elements, while child()
    // gave only the first one, whose conn is COM5.
    EXPECT_EQ(root->children(QStringLiteral("modem")).size(), 2u);
    EXPECT_EQ(root->child(QStringLiteral("none")), nullptr);
    EXPECT_EQ(list[1]->child(QStringLiteral("modem"))->attribute(QStringLiteral("tel")), QStringLiteral("+7 (900) 1"));
}

TEST(XmlTree, IntegerAndBooleanReadersFollowTheFileRules)
{
    // Attributes keep insertion order, so t1 sits at index 4, which the in-place replacement check
    // below relies on.
    XmlElement e(QStringLiteral("e"));
    const std::pair<const char *, const char *> attrs[] = {
        {"n", "12"}, {"neg", "-3"},  {"junk", "12a"}, {"empty", ""},    {"t1", "-1"},  {"t2", "5"},
        {"f", "0"},  {"tw", "TRUE"}, {"fw", "false"}, {"other", "yes"}, {"blank", ""},
    };
    for (const auto &[n, v] : attrs) e.addAttribute(QString::fromLatin1(n), QString::fromLatin1(v));
    struct IntCase {
        const char *name;
        int def;
        int want;
    };
    // intAttribute returns the default only when the attribute is absent. A present value that
    // does not parse, such as "12a" or "", gives -1 rather than 7, and lookup ignores case, so "N"
    // finds "n".
    for (const IntCase &c : {IntCase{"N", 7, 12}, IntCase{"neg", 7, -3}, IntCase{"junk", 7, -1},
                             IntCase{"empty", 7, -1}, IntCase{"missing", 7, 7}}) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(e.intAttribute(QString::fromLatin1(c.name), c.def), c.want);
    }
    struct BoolCase {
        const char *name;
        bool def;
        bool want;
    };
    // Traced rules: "-1" and "5" read true, "0" reads false, and "TRUE" and "false" are honoured
    // in any case. Another word such as "yes" is false even with default true, and a missing name
    // gives whatever default is passed.
    for (const BoolCase &c :
         {BoolCase{"t1", false, true}, BoolCase{"t2", false, true}, BoolCase{"f", true, false},
          BoolCase{"TW", false, true}, BoolCase{"fw", true, false}, BoolCase{"other", true, false},
          BoolCase{"blank", true, true}, BoolCase{"missing", true, true}, BoolCase{"missing", false, false}}) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(e.boolAttribute(QString::fromLatin1(c.name), c.def), c.want);
    }
    // setBoolAttribute writes "-1" for true and "0" for false. An existing name, matched without
    // case, gets its value replaced where it stands with its stored spelling kept; a new name is
    // appended.
    e.setBoolAttribute(QStringLiteral("T1"), false);
    e.setBoolAttribute(QStringLiteral("new"), true);
    EXPECT_EQ(e.attribute(QStringLiteral("t1")), QStringLiteral("0"));
    EXPECT_EQ(e.attributes()[4].first, QStringLiteral("t1"));  // replaced in place, spelling kept
    EXPECT_EQ(e.attribute(QStringLiteral("new")), QStringLiteral("-1"));
}

TEST(XmlTree, RoundTripKeepsWhatTheProgramDoesNotKnow)
{
    XmlDocument doc = parse(kDevices);
    // The settings window rewrites the modem's own attributes.
    XmlElement *modem = doc.root()->child(QStringLiteral("modem"));
    // Only the modem's own attributes are cleared and rewritten; its child elements, such as
    // future, must survive untouched.
    modem->clearAttributes();
    modem->setBoolAttribute(QStringLiteral("enabled"), false);
    modem->setAttribute(QStringLiteral("conn"), QStringLiteral("COM7"));
    // The value mixes markup characters, a quote and characters windows-1251 holds, so both
    // escaping and the code-page encoding are exercised on save.
    modem->setAttribute(QStringLiteral("cusd"), QStringLiteral("Баланс <&> \"№\" €"));

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("devices.xml"));
    doc.save(path);
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    EXPECT_TRUE(bytes.startsWith("<?xml version=\"1.0\" encoding=\"windows-1251\"?>"));
    EXPECT_TRUE(bytes.contains(cp1251::fromUnicode(QStringLiteral("Баланс"))));  // single-byte text, not UTF-8

    XmlDocument again;
    again.load(path);
    XmlElement *root = again.root();
    XmlElement *m = root->child(QStringLiteral("modem"));
    EXPECT_FALSE(m->boolAttribute(QStringLiteral("enabled"), true));
    EXPECT_EQ(m->attribute(QStringLiteral("cusd")), QStringLiteral("Баланс <&> \"№\" €"));
    XmlElement *future = m->child(QStringLiteral("future"));
    ASSERT_NE(future, nullptr);
    EXPECT_EQ(future->attribute(QStringLiteral("level")), QStringLiteral("2"));
    // Entity and CDATA content join into one decoded text: "keep &amp; me" plus "<raw>" reads as
    // "keep & me<raw>".
    EXPECT_EQ(future->text(), QStringLiteral("keep & me<raw>"));
    EXPECT_EQ(root->children(QStringLiteral("modem")).size(), 2u);
    const auto items = root->child(QStringLiteral("terminals"))->child(QStringLiteral("items"))->children();
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[1]->attributes().size(), 3u);  // both spellings of conn survive
    EXPECT_EQ(items[0]->child(QStringLiteral("com"))->attribute(QStringLiteral("parity")), QStringLiteral("x"));
    // Serializing the reloaded document gives the same bytes as the one that was saved, so a
    // load-save cycle is stable.
    EXPECT_EQ(again.toBytes(), doc.toBytes());
    EXPECT_TRUE(bytes.contains("<!-- written by hand -->"));
    EXPECT_TRUE(bytes.contains("<?app-hint keep this?>"));
}

TEST(XmlTree, CodePageAndDeclaredUtf8AreBothRead)
{
    const XmlDocument cp = parse("<?xml version=\"1.0\" encoding=\"windows-1251\"?><a t=\"" +
                                 cp1251::fromUnicode(QStringLiteral("Модем")) + "\"/>");
    EXPECT_EQ(cp.root()->attribute(QStringLiteral("t")), QStringLiteral("Модем"));
    // With no XML declaration, the bytes are read as windows-1251, just as when that encoding is
    // declared.
    const XmlDocument plain = parse("<a t=\"" + cp1251::fromUnicode(QStringLiteral("Модем")) + "\"/>");
    EXPECT_EQ(plain.root()->attribute(QStringLiteral("t")), QStringLiteral("Модем"));
    const XmlDocument utf = parse("<?xml version=\"1.0\" encoding=\"UTF-8\"?><a t=\"Модем\"/>");
    EXPECT_EQ(utf.root()->attribute(QStringLiteral("t")), QStringLiteral("Модем"));
}

TEST(XmlTree, BadFilesGiveAClearErrorAndLeaveTheDocumentAlone)
{
    XmlDocument doc = parse("<devices><modem conn=\"COM1\"/></devices>");
    // The inputs are an unclosed element, empty bytes, an unquoted attribute value and plain text.
    // Each must throw and leave the tree loaded before it intact.
    for (const char *bad : {"<devices><modem></devices>", "", "<devices attr=novalue/>", "text only"}) {
        SCOPED_TRACE(bad);
        EXPECT_THROW(doc.loadFromBytes(bad), Exception);
        ASSERT_NE(doc.root(), nullptr);
        EXPECT_EQ(doc.root()->child(QStringLiteral("modem"))->attribute(QStringLiteral("conn")),
                  QStringLiteral("COM1"));
    }
    QTemporaryDir dir;
    try {
        // load() on a path that does not exist must throw, with the file name in the message.
        doc.load(dir.filePath(QStringLiteral("devices.xml")));
        FAIL() << "loaded a missing file";
    } catch (const Exception &e) {
        EXPECT_TRUE(e.message().contains(QStringLiteral("devices.xml")));
    }
}

QByteArray nested(size_t depth)
{
    QByteArray doc;
    // Each level adds "<a>" and "</a>", 7 bytes, so depth 2 gives "<a><a></a></a>" of 14 bytes.
    doc.reserve(qsizetype(depth) * 7);
    for (size_t i = 0; i < depth; ++i) doc += "<a>";
    for (size_t i = 0; i < depth; ++i) doc += "</a>";
    return doc;
}

TEST(XmlTree, NestingIsLimitedWithAClearError)
{
    struct Case {
        size_t depth;
        bool loads;
    };
    // Exactly kMaxDepth loads and one more level is refused. The very deep cases, up to 500000
    // levels or 3,500,000 bytes, must end in the same depth message.
    for (const Case c :
         {Case{XmlDocument::kMaxDepth, true}, {XmlDocument::kMaxDepth + 1, false}, {150000, false}, {500000, false}}) {
        SCOPED_TRACE(c.depth);
        XmlDocument doc;
        if (c.loads) {
            doc.loadFromBytes(nested(c.depth));
            // The deepest document allowed is written again whole.
            EXPECT_EQ(parse(doc.toBytes()).root()->name(), QStringLiteral("a"));
            continue;
        }
        try {
            doc.loadFromBytes(nested(c.depth));
            FAIL() << "loaded";
        } catch (const Exception &e) {
            EXPECT_TRUE(e.message().contains(
                QStringLiteral("вложенность элементов глубже %1 уровней").arg(XmlDocument::kMaxDepth)))
                << e.message().toStdString();
        }
        // A failed load on a fresh document leaves root() null.
        EXPECT_EQ(doc.root(), nullptr);
    }
}

// A settings document is kilobytes: a larger file is refused before any
// tree is built, with the file's name.
TEST(XmlTree, AHugeFileIsRefusedWithItsName)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("devices.xml"));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    QByteArray many("<devices>");
    while (many.size() <= XmlDocument::kMaxFileSize) many += "<item id=\"1\"/>";
    many += "</devices>";
    f.write(many);
    f.close();
    XmlDocument doc;
    try {
        doc.load(path);
        FAIL() << "loaded";
    } catch (const Exception &e) {
        EXPECT_TRUE(e.message().startsWith(QStringLiteral("Не удалось прочитать файл настроек «%1».").arg(path)))
            << e.message().toStdString();
        EXPECT_TRUE(e.message().contains(QStringLiteral("Файл больше 4 МБ"))) << e.message().toStdString();
    }
    EXPECT_EQ(doc.root(), nullptr);
    // Just under the ceiling it loads.
    const QByteArray item("<item id=\"1\"/>");
    // Each item is 14 bytes, so (kMaxFileSize - 30) / 14 items plus the 19 bytes of the root tags
    // stay under the ceiling.
    doc.loadFromBytes("<devices>" + item.repeated((XmlDocument::kMaxFileSize - 30) / item.size()) + "</devices>");
    EXPECT_NE(doc.root(), nullptr);
}

TEST(XmlTree, NamesOutsideTheCodePageAreRefusedOnWriting)
{
    // A Cyrillic name has its byte in the code page and is written as it is.
    XmlDocument doc;
    // The Cyrillic names encode in windows-1251. The value "Ω" has no byte there yet still comes
    // back, so only names are bound to the code page.
    doc.setRoot(QStringLiteral("devices"))
        .addChild(QStringLiteral("станция"))
        .setAttribute(QStringLiteral("имя"), QStringLiteral("Ω"));
    const XmlDocument back = parse(doc.toBytes());
    ASSERT_NE(back.root()->child(QStringLiteral("станция")), nullptr);
    EXPECT_EQ(back.root()->child(QStringLiteral("станция"))->attribute(QStringLiteral("имя")), QStringLiteral("Ω"));

    struct Case {
        const char *element;
        const char *attribute;
    };
    // Each case puts a character outside the code page into the element name or the attribute
    // name. Both toBytes and save must throw, and save must leave no file behind.
    for (const Case c : {Case{"termΩ", "id"}, {"item", "idΩ"}, {"日本", "id"}}) {
        SCOPED_TRACE(c.element);
        XmlDocument bad;
        bad.setRoot(QStringLiteral("devices"))
            .addChild(QString::fromUtf8(c.element))
            .setAttribute(QString::fromUtf8(c.attribute), QStringLiteral("1"));
        EXPECT_THROW(bad.toBytes(), Exception);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("devices.xml"));
        EXPECT_THROW(bad.save(path), Exception);
        EXPECT_FALSE(QFile::exists(path));
    }
}

}  // namespace
