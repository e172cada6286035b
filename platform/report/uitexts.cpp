#include "platform/report/uitexts.h"

#include <QFile>
#include <QHash>
#include <QStringList>

namespace report {

namespace {

QHash<QString, QString> &table() {
    static QHash<QString, QString> texts;
    return texts;
}

}  // namespace

QString uiText(const QString &russian) { return table().value(russian, russian); }

bool loadUiTexts(const QString &path) {
    table().clear();
    if (path.isEmpty()) return true;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return false;
    const QStringList lines = QString::fromUtf8(file.readAll()).split(u'\n');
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
