/*
 * Checks that cloning an XML element gives a deep, independent copy and that assigning the copy
 * back replaces the original's attributes, comment, children and text together.
 */
#include "platform/xml/xmltree.h"

#include <gtest/gtest.h>

// A copy carries everything of the element, and changing it leaves the
// original alone; assigning it back replaces the original's content whole.
TEST(XmlCopy, CloneIsDeepAndAssignReplacesEverything)
{
    XmlDocument doc;
    doc.loadFromBytes(
        R"(<devices><item id="7" conn="COM3"><!-- line 3 --><com baudrate="4800"/>text</item></devices>)");
    XmlElement &item = *doc.root()->child("item");
    std::unique_ptr<XmlElement> copy = item.clone();
    EXPECT_EQ(copy->attribute("conn"), "COM3");
    ASSERT_NE(copy->child("com"), nullptr);
    copy->setAttribute("conn", "modem");
    copy->child("com")->setAttribute("baudrate", "9600");
    copy->addChild("modem").setAttribute("tel", "+7");
    EXPECT_EQ(item.attribute("conn"), "COM3");
    EXPECT_EQ(item.child("com")->attribute("baudrate"), "4800");
    // The child added only to the copy must be absent from the original, which shows the child
    // list was copied and not shared.
    EXPECT_EQ(item.child("modem"), nullptr);

    item.assign(*copy);
    // The copy is dropped before the document is written out, so the assigned content must stand
    // in the document on its own.
    copy.reset();
    const QString text = QString::fromUtf8(doc.toBytes());
    // The pieces are matched separately, but each piece checks an order: id stays before conn, and
    // the new modem child comes after the existing text.
    for (const char *part :
         {R"(<item id="7" conn="modem">)", "<!-- line 3 -->", R"(<com baudrate="9600"/>text<modem tel="+7"/>)"})
        EXPECT_TRUE(text.contains(QString::fromUtf8(part))) << part << "\n" << text.toStdString();
}
