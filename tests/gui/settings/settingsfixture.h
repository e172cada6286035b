#pragma once

// The settings window run from the main window's action, over the main
// window test's real database and data folder: helpers that act as the
// operator does in the window and its dialogs.

#include "settings/UfmConfig.h"
#include "tests/gui/mainwin/mainwinfixture.h"

#include <QByteArray>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QMap>

class QComboBox;
class QDialog;
class QLineEdit;
class QListWidget;
class QPushButton;

class SettingsTest : public MainWinTest {
protected:
    void SetUp() override;

public:
    // Runs the settings window through the main window's action; `act` is
    // what the operator does in it (ending with OK or Cancel, or the window
    // is cancelled).
    void RunSettings(const std::function<void(TfmConfig &)> &act);
    // Queues what the operator does in the next modal dialog.
    void Next(const std::function<void(QDialog &)> &act) { dialogs_.handlers.push_back(act); }

    // Shows a section as a click on its tree node does; a station's
    // sections by the station's name.
    static void Section(TfmConfig &w, int state, const QString &station = {});
    static void Type(QLineEdit *edit, const QString &text);
    static void Choose(QComboBox *box, const QString &text);
    static void Tick(QListWidget *list, const QString &caption, bool on);
    static QPushButton *Button(QWidget &w, const char *name);
    static void Shot(QWidget &w, const QString &name);

    // Every file of the data folder but the database, with its bytes.
    QMap<QString, QByteArray> DataFiles() const;
    QVariant Value(const QString &sql);
    int Count(const QString &table);
    // Reads devices.xml with Python's ElementTree: one line per element,
    // "path attr=value ..." with attributes sorted.
    QStringList DevicesByElementTree() const;
};
