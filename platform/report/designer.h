#pragma once

#include <QDialog>

class QLabel;
class QPlainTextEdit;
class QTimer;
class QTreeWidget;

namespace report {

class Report;

// The template editor: the template's text, the bound data sets with their
// fields and the stored variables, and a live preview of the first page.
// Valid edits go into the engine's template at once (later runs use them);
// only "Сохранить" writes them to the loaded file.
class DesignerDialog : public QDialog {
    Q_OBJECT
public:
    explicit DesignerDialog(Report &report, QWidget *parent = nullptr);

    QPlainTextEdit *editor() const { return editor_; }
    // Applies the text now instead of after the typing pause.
    void applyText();
    bool save();
    QString errorText() const;

private:
    void fillTree();
    void renderPreview();

    Report &report_;
    QPlainTextEdit *editor_;
    QTreeWidget *tree_;
    QLabel *preview_;
    QLabel *status_;
    QTimer *timer_;
};

}  // namespace report
