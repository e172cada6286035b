#pragma once

#include "records/UfmTblEdit.h"

#include <memory>

class QComboBox;
class SerialPortMap;
class TSerialLineBox;
class QListWidget;
class QPushButton;
class XmlDocument;
class XmlElement;
namespace grid {
class DbComboBox;
class DbEdit;
class DbNumberEdit;
}  // namespace grid

// A terminal of the settings window together with its entry in the
// settings window's devices.xml document: how the terminal is reached (a
// serial port or the modem) and that line's settings. The dialog edits a
// copy of the entry; the entry itself changes only when the row was saved.
class TfmTblTermEdit : public TfmTblEdit {
    Q_OBJECT
public:
    // ADevices: the settings window's devices.xml document; AConfigPath:
    // config.ini, whose [terminalFlags] may name the flag bits. APorts: the
    // settings window's [ports] map, which it writes at its OK; without one
    // the dialog writes the numbers it gives to devices at its own OK.
    TfmTblTermEdit(db::DataSet &ADataSet, XmlDocument &ADevices, QString AConfigPath, QWidget *parent = nullptr,
                   std::shared_ptr<SerialPortMap> APorts = {});
    ~TfmTblTermEdit() override;

    bool Execute(bool AInsert) override;

    grid::DbEdit *edName, *edSerialNo;
    grid::DbComboBox *cbVersion;
    QComboBox *cbConn;
    QPushButton *btnConn;
    grid::DbNumberEdit *edNetAdr, *edLastTransNo;
    QListWidget *cbFlags;

    // The terminal's entry under devices/terminals/items, nullptr when the
    // document has none yet.
    XmlElement *FindItem(int TerminalId) const;
    // The box of the terminal's line.
    TSerialLineBox *ConnLine() const { return FConnLine; }

public slots:
    void btnConnClick();
    void btnOkClick() override;

private:
    void FormShow();
    void FillFlags();

    XmlDocument &FDevices;
    QString FConfigPath;
    std::unique_ptr<XmlElement> FTmpElem;
    std::shared_ptr<SerialPortMap> FPorts;
    bool FOwnPorts = false;
    TSerialLineBox *FConnLine;
    int FOfferedFlags = 0;  // the bits the flag list shows
};
