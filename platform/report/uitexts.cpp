#include "platform/report/uitexts.h"

#include "platform/text/cp1251.h"

#include <QFile>
#include <QStringDecoder>
#include <QHash>
#include <QStringList>

namespace report {

namespace {

QHash<QString, QString> &table()
{
    static QHash<QString, QString> texts;
    return texts;
}

}  // namespace

QString uiText(const QString &russian) { return table().value(russian, russian); }

bool loadUiTexts(const QString &path)
{
    table().clear();
    if (path.isEmpty()) return true;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return false;
    const QByteArray bytes = file.readAll();
    // UTF-8, or the code page the program's other language files are in.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8(bytes);
    if (utf8.hasError()) text = cp1251::toUnicode(bytes);
    const QStringList lines = text.split(u'\n');
    for (QString line : lines) {
        line = line.trimmed();
        const qsizetype eq = line.indexOf(u'=');
        if (line.isEmpty() || line.startsWith(u';') || eq <= 0) continue;
        const QString value = line.mid(eq + 1).trimmed();
        if (!value.isEmpty()) table().insert(line.left(eq).trimmed(), value);
    }
    return true;
}

}  // namespace report
