#pragma once

#include <QDialog>

#include <memory>

class QComboBox;
class XmlElement;
namespace Ui {
class fmTblPortEdit;
}

// The serial settings of one line, held by a "com" element of devices.xml:
// speed, data bits, parity, stop bits and the DTR and RTS controls, each
// stored as the code the serial link applies.
class TfmTblPortEdit : public QDialog {
    Q_OBJECT
public:
    explicit TfmTblPortEdit(QWidget *parent = nullptr);
    ~TfmTblPortEdit() override;

    // Shows the element's settings for the named port; OK replaces its
    // attributes with the six chosen ones. True for OK.
    static bool Execute(QWidget *AOwner, const QString &APortName, XmlElement &AElem);

    // The six boxes, in attribute order.
    QComboBox *Box(int Index) const;
    void btnDefClick();

private:
    void UpdateOkButton();

    std::unique_ptr<Ui::fmTblPortEdit> ui;
};
