// devices.xml and the other settings documents: the tree built from any
// bytes, then written back and read again as the program saves it.
#include "platform/base/exception.h"
#include "platform/xml/xmltree.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    try {
        XmlDocument doc;
        doc.loadFromBytes(bytes);
        if (XmlElement *root = doc.root()) {
            for (XmlElement *e : root->children()) {
                (void)e->intAttribute(QStringLiteral("id"), 0);
                (void)e->boolAttribute(QStringLiteral("enabled"), false);
                (void)e->text();
            }
            (void)root->child(QStringLiteral("terminals"));
        }
        XmlDocument again;
        again.loadFromBytes(doc.toBytes());
    } catch (const Exception &) {}
    return 0;
}
