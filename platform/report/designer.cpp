/*
 * Builds the template editor dialog and keeps the editor, field tree, preview and status line in
 * step. Typing restarts a timer; when it fires, applyText parses the text into the report's
 * layout, then refreshes the tree and the first-page preview. The status label serves both as the
 * error display and as the success flag that save() checks.
 */
#include "platform/report/designer.h"
#include "platform/report/uitexts.h"

#include "platform/base/exception.h"
#include "platform/dialogs/dialogs.h"
#include "platform/report/pagepainter.h"
#include "platform/report/report.h"
#include "platform/report/templatexml.h"

#include <QDialogButtonBox>
#include <QDir>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QSplitter>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace report {

DesignerDialog::DesignerDialog(Report &report, QWidget *parent) : QDialog(parent), report_(report)
{
    setObjectName(QStringLiteral("frxDesigner"));
    // A report not yet saved to a file is titled with a placeholder instead of a path.
    const QString file = report.fileName().isEmpty() ? uiText(QStringLiteral("новый отчет"))
                                                     : QDir::toNativeSeparators(report.fileName());
    setWindowTitle(uiText(QStringLiteral("Дизайнер отчета - %1")).arg(file));
    resize(1200, 800);

    editor_ = new QPlainTextEdit(this);
    editor_->setObjectName(QStringLiteral("templateText"));
    editor_->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    editor_->setLineWrapMode(QPlainTextEdit::NoWrap);
    // The editor starts from the report's current layout serialized back to text, not from the
    // file on disk.
    editor_->setPlainText(QString::fromUtf8(serializeTemplate(report.layout())));

    tree_ = new QTreeWidget(this);
    tree_->setObjectName(QStringLiteral("fieldTree"));
    tree_->setHeaderLabels({uiText(QStringLiteral("Данные и переменные")), uiText(QStringLiteral("Значение"))});
    tree_->header()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    // Only items that carry a reference in UserRole insert text. Data set and group rows have
    // none.
    connect(tree_, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem *item) {
        // A double click puts the reference at the cursor.
        if (const QString ref = item->data(0, Qt::UserRole).toString(); !ref.isEmpty()) editor_->insertPlainText(ref);
    });

    preview_ = new QLabel(this);
    preview_->setObjectName(QStringLiteral("designPreview"));
    preview_->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    auto *previewScroll = new QScrollArea(this);
    previewScroll->setWidget(preview_);
    previewScroll->setWidgetResizable(true);
    previewScroll->setBackgroundRole(QPalette::Dark);

    auto *right = new QSplitter(Qt::Vertical, this);
    right->addWidget(tree_);
    right->addWidget(previewScroll);
    right->setStretchFactor(1, 3);
    auto *split = new QSplitter(Qt::Horizontal, this);
    split->addWidget(editor_);
    split->addWidget(right);
    split->setStretchFactor(0, 3);
    split->setStretchFactor(1, 2);

    status_ = new QLabel(this);
    status_->setObjectName(QStringLiteral("designStatus"));
    status_->setWordWrap(true);
    auto *buttons = new QDialogButtonBox(this);
    QPushButton *saveButton = buttons->addButton(uiText(QStringLiteral("Сохранить")), QDialogButtonBox::ActionRole);
    saveButton->setObjectName(QStringLiteral("btnSave"));
    QPushButton *closeButton = buttons->addButton(uiText(QStringLiteral("Закрыть")), QDialogButtonBox::RejectRole);
    closeButton->setObjectName(QStringLiteral("btnClose"));
    connect(saveButton, &QPushButton::clicked, this, [this] { save(); });
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(split, 1);
    auto *bottom = new QHBoxLayout;
    bottom->addWidget(status_, 1);
    bottom->addWidget(buttons);
    layout->addLayout(bottom);

    // Each text change restarts this single-shot timer, so the template is parsed once, 400 ms
    // after typing stops, and not on every keystroke.
    timer_ = new QTimer(this);
    timer_->setSingleShot(true);
    timer_->setInterval(400);
    connect(timer_, &QTimer::timeout, this, &DesignerDialog::applyText);
    connect(editor_, &QPlainTextEdit::textChanged, timer_, qOverload<>(&QTimer::start));

    // The tree and preview are built once here from the loaded layout. After that, only a
    // successful applyText rebuilds them.
    fillTree();
    renderPreview();
}

// This returns whatever the status line shows, which after a save is the saved message rather than
// an error.
QString DesignerDialog::errorText() const { return status_->text(); }

void DesignerDialog::fillTree()
{
    // The tree is rebuilt from scratch because a new layout may change the variables and the data
    // sets it lists.
    tree_->clear();
    for (const QString &name : report_.dataSetNames()) {
        auto *set = new QTreeWidgetItem(tree_, {name});
        for (const QString &field : report_.dataSet(name)->fields()) {
            auto *f = new QTreeWidgetItem(set, {field});
            // The field is stored as "[name]", the form the editor inserts on double click.
            f->setData(0, Qt::UserRole, QStringLiteral("[%1]").arg(field));
        }
        set->setExpanded(true);
    }
    auto *vars = new QTreeWidgetItem(tree_, {uiText(QStringLiteral("Переменные"))});
    for (const Variable &v : report_.layout().variables) {
        auto *item = new QTreeWidgetItem(vars, {v.name, v.value});
        item->setData(0, Qt::UserRole, QStringLiteral("[%1]").arg(v.name));
    }
    vars->setExpanded(true);
}

void DesignerDialog::applyText()
{
    // Stopping the timer keeps a direct call, such as the one from save(), from being followed by
    // a second parse when a pending timeout fires.
    timer_->stop();
    try {
        // If parsing throws, the layout is left as it was and only the status changes, so the tree
        // and preview keep showing the last valid template.
        report_.setLayout(parseTemplate(editor_->toPlainText().toUtf8()));
        // An empty status means the text applied. renderPreview below may still fill it in, and
        // that blocks save().
        status_->clear();
        fillTree();
        renderPreview();
    } catch (const Exception &e) {
        status_->setText(e.message());
    }
}

void DesignerDialog::renderPreview()
{
    try {
        auto run = report_.start();
        // The run is stepped only until a first page exists or step() reports no more work,
        // because the preview shows just page one.
        while (run->pages().count() == 0 && run->step(200)) {}
        if (run->pages().count() > 0)
            preview_->setPixmap(QPixmap::fromImage(renderPage(run->pages().page(0), 60, run->pages().count())));
    } catch (const std::exception &e) {
        status_->setText(QString::fromUtf8(e.what()));
    }
}

bool DesignerDialog::save()
{
    // The editor's current text is applied first, so the file saved is what is on screen, not what
    // the timer last applied.
    applyText();
    if (!status_->text().isEmpty()) return false;
    QString path = report_.fileName();
    if (path.isEmpty()) {
        path = Dialogs().saveFileName(this, uiText(QStringLiteral("Сохранить шаблон")), QDir::homePath(),
                                      uiText(QStringLiteral("Шаблон отчета (*.fr3)")));
        // If the file dialog is cancelled, nothing is written and save() returns false.
        if (path.isEmpty()) return false;
    }
    try {
        // Write errors go to a message box and leave the status line as it was.
        report_.saveToFile(path);
        status_->setText(uiText(QStringLiteral("Сохранено: %1")).arg(QDir::toNativeSeparators(path)));
        return true;
    } catch (const std::exception &e) {
        ShowException(e, this);
        return false;
    }
}

}  // namespace report
