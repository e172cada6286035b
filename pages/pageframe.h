#pragma once

#include <QHash>
#include <QString>
#include <QWidget>

#include <functional>

// What the main window needs of a data page: the page framework's pages
// implement it. Pages are created once, at start-up, and destroyed with the
// window.
class TPageFrame : public QWidget {
public:
    using QWidget::QWidget;

    // The page's title: the caption of the action that shows it.
    QString FCaption;

    virtual void SetPageVisible(bool Visible) { setVisible(Visible); }
    // Force: reload even when the page's data is current.
    virtual void Reload(bool Force) = 0;
    virtual void ShowFilter() = 0;
    virtual void PrintReport() = 0;
    virtual void ExportToExcel() = 0;
};

// Makes a page owned by Owner.
using TPageClass = std::function<TPageFrame *(QWidget *Owner)>;

// The page classes by the name the main window registers them under. A page
// unit enters its class here before the main window is created; a name
// without a class registers no page, and its action stays disabled.
QHash<QString, TPageClass> &PageClasses();
