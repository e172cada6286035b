#pragma once

#include "platform/report/report.h"

#include <QDialog>

#include <memory>

class QComboBox;
class QLabel;
class QProgressBar;
class QPushButton;
class QScrollArea;
class QSpinBox;
class QTimer;
class QToolBar;
class QAction;

namespace report {

// The modal preview of a run. Pages appear while the rest is still being
// laid out; a progress bar and Cancel show meanwhile. Zoom (page width and
// whole page included), page navigation, print, export and, when allowed,
// editing of the built page's texts.
class PreviewDialog : public QDialog {
    Q_OBJECT
public:
    PreviewDialog(std::unique_ptr<Run> run, bool allowEdit, QWidget *parent = nullptr);
    ~PreviewDialog() override;

    int pageCount() const;
    int currentPage() const { return page_; }  // 0-based
    void showPage(int index);
    bool layoutFinished() const;
    // Stops laying out further pages; those built stay.
    void cancelLayout();
    PageStore &pages() { return run_->pages(); }
    const Layout &layout() const { return run_->layout(); }

    // Actions of the tool bar, for the program's keys and for tests.
    QAction *printAction() const { return acPrint_; }
    QAction *editAction() const { return acEdit_; }
    void exportTo(ExportFormat format);
    void print();
    void editPage();
    // "page width", "whole page" or a percentage.
    void setZoomIndex(int index);

protected:
    void resizeEvent(QResizeEvent *event) override;
    // The page drawn to the zoom chosen once the view has its size: before
    // the first showing the scroll area is still small.
    void showEvent(QShowEvent *event) override;

private:
    void layoutMore();
    void render();
    void updateState();
    // What did not fit its cell, beside the page count.
    void showOverflows();
    double dpiForZoom() const;

    std::unique_ptr<Run> run_;
    bool allowEdit_;
    int page_ = 0;
    QTimer *timer_;
    QToolBar *toolbar_;
    QAction *acPrint_, *acEdit_, *acFirst_, *acPrev_, *acNext_, *acLast_;
    QComboBox *zoom_;
    QSpinBox *pageBox_;
    QLabel *pageCountLabel_;
    QScrollArea *scroll_;
    QLabel *view_;
    QProgressBar *progress_;
    QPushButton *cancel_;
    QLabel *status_;
    QLabel *overflow_;
};

}  // namespace report
