/*
 * Edits a terminal row together with a detached copy of its devices.xml item. Execute starts
 * insert or edit, and FormShow clones the item into FTmpElem, or builds a blank one, then fills
 * the line box and the flag list. btnConnClick changes only the copy's modem or com child.
 * btnOkClick writes the flags and conn, posts the row through the base class and only then copies
 * FTmpElem into the document. The port map is either the caller's shared map or one of its own,
 * and the dialog writes config.ini itself only in the second case.
 */
#include "settings/UfmTblTermEdit.h"

#include "core/localize.h"
#include "settings/seriallinebox.h"
#include "settings/UfmTblGsmModemEdit.h"
#include "settings/UfmTblPortEdit.h"
#include "records/recordeditors.h"
#include "platform/db/dataset.h"
#include "platform/dialogs/dialogs.h"
#include "platform/grid/dbeditors.h"
#include "platform/ini/inifile.h"
#include "platform/serial/serialportmap.h"
#include "platform/xml/xmltree.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>

namespace {

// The line box offers this value for the modem entry, and btnConnClick compares against it.
const QString kModem = QStringLiteral("modem");

// The flag captions of the form, bit value 1 << position.
const char *const kDefaultFlags[] = {
    "Устройство активно",         "Считывать показания уровнемеров",
    "Записывать справочник карт", "Записывать справочник автомобилей",
    "Отпуск топлива разрешен",    "Отпуск топлива запрещен",
};

}  // namespace

TfmTblTermEdit::TfmTblTermEdit(db::DataSet &ADataSet, XmlDocument &ADevices, QString AConfigPath, QWidget *parent,
                               std::shared_ptr<SerialPortMap> APorts)
    : TfmTblEdit(ADataSet, parent), FDevices(ADevices), FConfigPath(std::move(AConfigPath)), FPorts(std::move(APorts))
{
    // With no shared map, the dialog reads its own map from config.ini and records that it owns
    // it, so btnOkClick writes any pending port numbers.
    if (!FPorts) {
        FPorts = std::make_shared<SerialPortMap>(FConfigPath);
        FOwnPorts = true;
    }
    setObjectName(QStringLiteral("fmTblTermEdit"));
    edName = AddTextEdit(*this, QStringLiteral("Наименование:"), QStringLiteral("Name"));
    edSerialNo = AddTextEdit(*this, QStringLiteral("Серийный номер:"), QStringLiteral("SerialNo"));
    cbVersion = new grid::DbComboBox(Client());
    cbVersion->setObjectName(QStringLiteral("cbVersion"));
    cbVersion->bind(&ADataSet, QStringLiteral("Pid"));
    // Captions and stored Pid values are paired by position, so choosing "kivar-1.05" stores
    // "20105".
    cbVersion->setItems({QStringLiteral("sulmar"), QStringLiteral("kivar-1.12"), QStringLiteral("kivar-1.05")},
                        {QStringLiteral("10000"), QStringLiteral("20212"), QStringLiteral("20105")});
    ClientLayout()->addRow(QStringLiteral("Тип:"), cbVersion);

    auto *conn = new QWidget(Client());
    auto *connLayout = new QHBoxLayout(conn);
    connLayout->setContentsMargins(0, 0, 0, 0);
    cbConn = new QComboBox(conn);
    cbConn->setObjectName(QStringLiteral("cbConn"));
    // The box lists the map's lines plus one modem entry whose value is kModem.
    FConnLine = new TSerialLineBox(cbConn, FPorts, {{QStringLiteral("модем"), kModem}});
    btnConn = new QPushButton(QStringLiteral("..."), conn);
    btnConn->setObjectName(QStringLiteral("btnConn"));
    btnConn->setAutoDefault(false);
    btnConn->setFixedWidth(28);
    connLayout->addWidget(cbConn, 1);
    connLayout->addWidget(btnConn);
    ClientLayout()->addRow(QStringLiteral("Связь:"), conn);
    connect(btnConn, &QPushButton::clicked, this, [this] { ShowingErrors(this, [this] { btnConnClick(); }); });

    edNetAdr = AddNumberEdit(*this, QStringLiteral("Сетевой адрес:"), QStringLiteral("NetAdr"), 0);
    edLastTransNo = AddNumberEdit(*this, QStringLiteral("Считано транзакций:"), QStringLiteral("LastTransNo"), 0);
    // The flag list is filled for each row in FillFlags, because it depends on that row's Flags.
    cbFlags = new QListWidget(Client());
    cbFlags->setObjectName(QStringLiteral("cbFlags"));
    ClientLayout()->addRow(cbFlags);
    resize(360, 400);
}

TfmTblTermEdit::~TfmTblTermEdit() = default;

XmlElement *TfmTblTermEdit::FindItem(int TerminalId) const
{
    const XmlElement *root = FDevices.root();
    // Each level may be missing and then gives nullptr. The first item whose id matches is
    // returned, and an item without an id reads as 0.
    const XmlElement *terminals = root ? root->child(QStringLiteral("terminals")) : nullptr;
    const XmlElement *items = terminals ? terminals->child(QStringLiteral("items")) : nullptr;
    if (items)
        for (XmlElement *item : items->children())
            if (item->intAttribute(QStringLiteral("id"), 0) == TerminalId) return item;
    return nullptr;
}

bool TfmTblTermEdit::Execute(bool AInsert)
{
    if (Data().state() == db::DataSet::State::Browse) AInsert ? Data().insert() : Data().edit();
    FormShow();
    return TfmTblEdit::Execute(AInsert);
}

void TfmTblTermEdit::FormShow()
{
    // The copy starts from the entry the document holds, or from a new one:
    // the document itself is left alone until the row is saved.
    const int id = Data().value(QStringLiteral("TerminalId")).toInt();
    if (const XmlElement *item = FindItem(id)) {
        // Cancelling discards the clone, and the document is untouched.
        FTmpElem = item->clone();
    } else {
        FTmpElem = std::make_unique<XmlElement>(QStringLiteral("item"));
        // A new entry carries the row's id and an empty conn.
        FTmpElem->setIntAttribute(QStringLiteral("id"), id);
        FTmpElem->setAttribute(QStringLiteral("conn"), QString());
    }
    FConnLine->SetConn(FTmpElem->attribute(QStringLiteral("conn")));
    FillFlags();
}

void TfmTblTermEdit::FillFlags()
{
    cbFlags->clear();
    const auto add = [this](const QString &caption, int bit) {
        auto *item = new QListWidgetItem(caption, cbFlags);
        item->setData(Qt::UserRole, bit);
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
    };
    const IniFile config(FConfigPath);
    const QString section = QStringLiteral("terminalFlags");
    if (config.sectionExists(section)) {
        // Keys are the bit values written in decimal, so position 3 reads key "8". A bit whose
        // caption is empty is not offered.
        for (int position = 0; position < 16; ++position) {
            const QString caption = config.readString(section, QString::number(1 << position));
            if (!caption.isEmpty()) add(Translate(caption), 1 << position);
        }
    } else {
        // Used only when config.ini has no [terminalFlags] section; this gives bits 1 to 32.
        for (int position = 0; position < 6; ++position)
            add(Translate(QString::fromUtf8(kDefaultFlags[position])), 1 << position);
    }
    const int flags = Data().value(QStringLiteral("Flags")).toInt();
    // Recomputed on every show as the OR of the listed bits; the defaults give 63.
    FOfferedFlags = 0;
    for (int i = 0; i < cbFlags->count(); ++i) {
        const int bit = cbFlags->item(i)->data(Qt::UserRole).toInt();
        FOfferedFlags |= bit;
        cbFlags->item(i)->setCheckState(flags & bit ? Qt::Checked : Qt::Unchecked);
    }
}

void TfmTblTermEdit::btnConnClick()
{
    const QString conn = cbConn->currentData().toString();
    // An empty value has no line settings to edit.
    if (conn.isEmpty()) return;
    if (conn == kModem) {
        TfmTblGsmModemEdit dialog(this);
        // The child is added to the copy when absent, even if the dialog is then cancelled.
        XmlElement &modem = FTmpElem->childOrAdd(QStringLiteral("modem"));
        dialog.eTel()->setText(modem.attribute(QStringLiteral("tel")));
        if (Dialogs().exec(dialog) == QDialog::Accepted) {
            // After OK, tel is the only attribute the modem child keeps.
            modem.clearAttributes();
            modem.setAttribute(QStringLiteral("tel"), dialog.eTel()->text());
        }
        return;
    }
    // Any other value is a port name, whose settings go into the copy's com child.
    TfmTblPortEdit::Execute(this, conn, FTmpElem->childOrAdd(QStringLiteral("com")));
}

void TfmTblTermEdit::btnOkClick()
{
    FTmpElem->setAttribute(QStringLiteral("conn"), FConnLine->Conn());
    // Bits the list does not offer keep what they were.
    int flags = Data().value(QStringLiteral("Flags")).toInt() & ~FOfferedFlags;
    for (int i = 0; i < cbFlags->count(); ++i)
        if (cbFlags->item(i)->checkState() == Qt::Checked) flags |= cbFlags->item(i)->data(Qt::UserRole).toInt();
    Data().setValue(QStringLiteral("Flags"), flags);
    // The id is read before the base post and is used afterwards to find the document entry.
    const int id = Data().value(QStringLiteral("TerminalId")).toInt();
    TfmTblEdit::btnOkClick();  // throws, leaving the document as it was, when the post fails

    // The first save for a terminal creates its entry, adding devices, terminals and items as
    // needed.
    XmlElement *item = FindItem(id);
    if (!item) {
        XmlElement *root = FDevices.root();
        if (!root) root = &FDevices.setRoot(QStringLiteral("devices"));
        item = &root->childOrAdd(QStringLiteral("terminals"))
                    .childOrAdd(QStringLiteral("items"))
                    .addChild(QStringLiteral("item"));
    }
    // Only now, after a successful post, does the edited copy reach the document.
    item->assign(*FTmpElem);
    // A shared map is left for the settings window's OK; an owned map is written only when it has
    // pending numbers.
    if (FOwnPorts && !FPorts->pending().isEmpty()) {
        IniFile config(FConfigPath);
        FPorts->store(config);
        config.save();
    }
}
