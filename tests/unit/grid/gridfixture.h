#pragma once

#include "platform/db/dataset.h"
#include "platform/grid/displayformat.h"
#include "tests/support/journal.h"
#include "tests/support/schemadbtest.h"

#include <QApplication>
#include <QDir>
#include <QKeyEvent>
#include <QWidget>

// Types text as the keyboard would, letters beyond ASCII included (the
// test library's key clicks know ASCII only).
inline void typeText(QWidget *widget, const QString &text)
{
    for (const QChar c : text) {
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
        QApplication::sendEvent(widget, &press);
        QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, QString(c));
        QApplication::sendEvent(widget, &release);
    }
}

// A schema database with the journal's dictionaries, the operator's
// separators (decimal comma, blank between thousands) and a place for
// the screenshots.
class GridTest : public SchemaDbTest {
protected:
    void SetUp() override
    {
        SchemaDbTest::SetUp();
        testsupport::seedJournalDictionaries(*tr);
        grid::FormatSettings s;
        s.decimalSeparator = QLatin1Char(',');
        s.thousandSeparator = QLatin1Char(' ');
        s.dateSeparator = QLatin1Char('.');
        grid::FormatSettings::setCurrent(s);
    }

    static QString artefact(const QString &name)
    {
        QDir dir(QCoreApplication::applicationDirPath());
        dir.mkpath(QStringLiteral("artefacts"));
        return dir.filePath(QStringLiteral("artefacts/") + name);
    }

    // The data set over the journal's select, reading as asked.
    std::unique_ptr<db::DataSet> journal(db::DataSet::FetchMode mode, int block = 50,
                                         const QString &where = QStringLiteral("1=1"))
    {
        auto ds = std::make_unique<db::DataSet>(*tr);
        ds->setSelectSql(testsupport::journalSelect(where));
        ds->setKeyField(QStringLiteral("id"));
        ds->setFetchMode(mode);
        ds->setFetchBlock(block);
        return ds;
    }
};
