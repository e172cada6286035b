#pragma once

#include "platform/report/export.h"
#include "platform/report/layout.h"
#include "platform/report/pagestore.h"
#include "platform/report/rowsource.h"
#include "platform/report/template.h"

#include <QHash>
#include <QString>
#include <QVariant>

#include <functional>
#include <memory>

class QWidget;

namespace report {

// One laid-out (or being laid-out) run of a report: its own copy of the
// template, the variables answered at its start and the built pages.
class Run {
public:
    Run(ReportTemplate t, QHash<QString, RowSource *> sources, QHash<QString, QVariant> variables);
    Run(const Run &) = delete;
    Run &operator=(const Run &) = delete;

    bool step(int rowBudget) { return layout_.step(rowBudget); }
    void finish() { layout_.run(); }
    PageStore &pages() { return pages_; }
    const Layout &layout() const { return layout_; }
    // What the run's pages are known by: an export's file is named so.
    const QString &documentName() const { return documentName_; }
    void setDocumentName(const QString &name) { documentName_ = name; }

private:
    ReportTemplate template_;
    QString documentName_;
    QHash<QString, QVariant> variables_;
    PageStore pages_;
    Layout layout_;
};

// The report engine: a loaded template, the data sets bound to it by name,
// and the hook the program answers variables through.
//
//   report::Report r;
//   r.loadFromFile(path);                   // missing file: empty report
//   report::DataSetRows rows(dataset);
//   r.bindDataSet("tbl", &rows);
//   report::ValueHookBinding hook(r, [&](const QString &name, QVariant &v) { ... });
//   r.showPreview(parent);                  // or exportTo(), design()
class Report {
public:
    // Called for every referenced name that is neither a field of a bound
    // data set nor a stored variable with a value; leaving `value` invalid
    // prints nothing. An exception aborts the run.
    using ValueHook = std::function<void(const QString &name, QVariant &value)>;

    Report() = default;

    // What loadFromFile reads: a report's template, or a document stored
    // from one (a sale's document); it names the file in a refusal.
    enum class Source { Template, StoredDocument };

    // Clears the engine, then loads the template. A missing file leaves the
    // report empty and is no error (returns false); a file that is not a
    // template, or no regular file at all, throws Exception naming it.
    bool loadFromFile(const QString &path, Source source = Source::Template);
    void saveToFile(const QString &path) const;
    void clear();
    const QString &fileName() const { return fileName_; }
    // The name the next runs' pages are known by ("Карты 01.05.26",
    // "Итоговый отчет по реализации 01.05.26-31.05.26"); exports offer
    // it as their file name. Empty (as after loading): the template's name.
    const QString &documentName() const { return documentName_; }
    void setDocumentName(const QString &name) { documentName_ = name; }
    const ReportTemplate &layout() const { return template_; }
    void setLayout(ReportTemplate t) { template_ = std::move(t); }

    // Stored variables: their expressions as the template holds them.
    QString variable(const QString &name) const;
    void setVariable(const QString &name, const QString &expression);

    // Data sets by the name templates use; the caller keeps ownership.
    void bindDataSet(const QString &name, RowSource *rows);
    void unbindDataSet(const QString &name) { sources_.remove(name); }
    RowSource *dataSet(const QString &name) const { return sources_.value(name); }
    QStringList dataSetNames() const;

    void setValueHook(ValueHook hook) { hook_ = std::move(hook); }
    void clearValueHook() { hook_ = nullptr; }
    bool hasValueHook() const { return bool(hook_); }

    // Whether the preview lets the operator edit built pages.
    bool allowEdit() const { return allowEdit_; }
    void setAllowEdit(bool on) { allowEdit_ = on; }

    // Starts a run: answers every variable first, so a failing hook stops
    // the run before anything is shown (the hook is then unbound and the
    // exception goes on).
    std::unique_ptr<Run> start();
    // A whole run at once.
    std::unique_ptr<Run> prepare();
    void exportTo(ExportFormat format, const QString &path);

    // The modal preview (streams long reports) and the modal designer.
    void showPreview(QWidget *parent = nullptr);
    void design(QWidget *parent = nullptr);

    // A stored variable's value as the report prints it: a literal in
    // apostrophes gives its text; any other expression prints as it stands
    // (there is no script engine).
    static QString literalText(const QString &expression);

private:
    QVariant answer(const QString &name) const;

    ReportTemplate template_;
    QString fileName_;
    QString documentName_;
    QHash<QString, RowSource *> sources_;
    ValueHook hook_;
    bool allowEdit_ = false;
};

// Binds a value hook for one run and unbinds it whatever happens.
class ValueHookBinding {
public:
    ValueHookBinding(Report &report, Report::ValueHook hook) : report_(report)
    {
        report_.setValueHook(std::move(hook));
    }
    ~ValueHookBinding() { report_.clearValueHook(); }
    ValueHookBinding(const ValueHookBinding &) = delete;
    ValueHookBinding &operator=(const ValueHookBinding &) = delete;

private:
    Report &report_;
};

}  // namespace report
