/*
 * Drives the settings window and its modal dialogs as an operator would, on top of the main window
 * fixture. It also reads back what they leave in the data folder and database. Each helper is a
 * single step: queue a dialog handler, pick a tree node, type, choose, tick, click or grab a
 * picture. RunSettings must queue its handler before the action fires, and Next queues handlers
 * for dialogs opened later from inside it. Value and Count open their own connection to db.fdb,
 * and DataFiles reads the folder's other files.
 */
#include "tests/gui/settings/settingsfixture.h"

#include "settings/UfrTable.h"
#include "platform/db/query.h"
#include "tests/support/runtool.h"
#include "tests/support/typing.h"
#include "ui_UfmConfig.h"

#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QDirIterator>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTreeWidget>

void SettingsTest::SetUp()
{
    // The base fixture runs first; the config.ini written after it points every port at a missing
    // path and turns sync off.
    MainWinTest::SetUp();
    // No device line leads anywhere, and no automatic run starts.
    WriteData(QStringLiteral("config.ini"), QStringLiteral("[ports]\r\ncom2=/nonexistent/reader\r\ncom3=/nonexistent/"
                                                           "line3\r\ncom5=/nonexistent/modem\r\n[sync]\r\nenabled=0\r\n"
                                                           "period=30\r\n"));
}

void SettingsTest::RunSettings(const std::function<void(TfmConfig &)> &act)
{
    // The handler is queued before the action is triggered because the settings window is modal
    // and is dispatched to the queue while trigger() runs.
    dialogs_.handlers.push_back([act](QDialog &d) {
        auto *w = dynamic_cast<TfmConfig *>(&d);
        ASSERT_NE(w, nullptr) << d.objectName().toStdString();
        act(*w);
    });
    window_->acConfig->trigger();
}

void SettingsTest::Section(TfmConfig &w, int state, const QString &station)
{
    QTreeWidget *tree = w.Form()->tv;
    for (QTreeWidgetItemIterator it(tree); *it; ++it) {
        if ((*it)->data(0, Qt::UserRole).toInt() != state) continue;
        if (!station.isEmpty()) {
            // A state-4 node with children counts as the station node itself; any other node is
            // matched by its parent's text.
            const QTreeWidgetItem *stationNode = state == 4 && (*it)->childCount() ? *it : (*it)->parent();
            // State-4 nodes without children are skipped when a station is given, so only
            // station-level nodes of that state match.
            if ((state == 4 && !(*it)->childCount()) || !stationNode || stationNode->text(0) != station) continue;
        }
        tree->setCurrentItem(*it);
        return;
    }
    ADD_FAILURE() << "no node " << state << " " << station.toStdString();
}

void SettingsTest::Type(QLineEdit *edit, const QString &text)
{
    TypeAsOperator(edit, text);
    // Sent explicitly so handlers tied to editingFinished run, as they would when the field loses
    // focus.
    emit edit->editingFinished();
}

void SettingsTest::Choose(QComboBox *box, const QString &text)
{
    // A serial line by its "COM<n>", whatever device the entry shows.
    int i = box->findData(text);
    // The item's data is searched first and its shown text only as a fallback.
    if (i < 0) i = box->findText(text);
    ASSERT_GE(i, 0) << text.toStdString();
    box->setCurrentIndex(i);
    // setCurrentIndex alone does not emit activated, which fires on user choice, so the signal is
    // sent by hand.
    emit box->activated(i);
}

void SettingsTest::Tick(QListWidget *list, const QString &caption, bool on)
{
    const auto found = list->findItems(caption, Qt::MatchExactly);
    // Exactly one item must carry the caption; none or a duplicate fails the test.
    ASSERT_EQ(found.size(), 1) << caption.toStdString();
    found.front()->setCheckState(on ? Qt::Checked : Qt::Unchecked);
}

QPushButton *SettingsTest::Button(QWidget &w, const char *name)
{
    auto *b = w.findChild<QPushButton *>(QLatin1String(name));
    EXPECT_NE(b, nullptr) << name;
    return b;
}

void SettingsTest::Shot(QWidget &w, const QString &name)
{
    // The artefact folder is created on demand; mkpath does nothing if it already exists.
    QDir().mkpath(QStringLiteral(ARTEFACT_DIR));
    EXPECT_TRUE(w.grab().save(QStringLiteral(ARTEFACT_DIR "/") + name + QStringLiteral(".png")));
}

QMap<QString, QByteArray> SettingsTest::DataFiles() const
{
    QMap<QString, QByteArray> files;
    // Hidden files and subfolders are included; keys are paths relative to data_.
    QDirIterator it(data_, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        // Database files are left out because their bytes change with any connection.
        if (path.endsWith(QLatin1String(".fdb"))) continue;
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << path.toStdString();
        files.insert(QDir(data_).relativeFilePath(path), f.readAll());
    }
    return files;
}

QVariant SettingsTest::Value(const QString &sql)
{
    db::Database database;
    db::ConnectParams p;
    p.dbname = data_ + "db.fdb";
    // Each call attaches a fresh connection, so it sees only what the application has committed.
    database.attach(p);
    db::Transaction tr(database);
    const QVector<db::Record> rows = db::selectAll(tr, sql);
    // An empty result gives an invalid QVariant, which Count turns into 0.
    return rows.isEmpty() ? QVariant() : rows.front().value(0);
}

int SettingsTest::Count(const QString &table)
{
    // The table name is double-quoted, so it must match the schema's case exactly.
    return Value(QStringLiteral("select count(*) from \"%1\"").arg(table)).toInt();
}

QStringList SettingsTest::DevicesByElementTree() const
{
    // Python's parser is used as a check on devices.xml that does not depend on the application's
    // own XML code.
    const char *script = R"(
import sys, xml.etree.ElementTree as ET
def walk(e, path):
    p = path + '/' + e.tag
    print(' '.join([p] + ['%s=%s' % (k, v) for k, v in sorted(e.attrib.items())]))
    for c in e:
        walk(c, p)
walk(ET.parse(sys.argv[1]).getroot(), '')
)";
    const ToolResult python =
        runTool(QStringLiteral("python3"), {QStringLiteral("-c"), QString::fromUtf8(script), data_ + "devices.xml"});
    EXPECT_TRUE(python.ok()) << python.describe();
    return python.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}
