#include "reports/pageoutputreport.h"

#include "core/globals.h"
#include "core/localize.h"
#include "pages/pageoutput.h"
#include "platform/db/dataset.h"
#include "platform/db/query.h"
#include "platform/report/dbrows.h"
#include "platform/report/report.h"
#include "platform/xlsx/templatefill.h"
#include "reports/reportUtils.h"
#include "reports/reportcolumns.h"

#include <QFileInfo>

#include <memory>

namespace {

// The page's rows for one run: the open data set when it holds them all;
// a large journal, read as the grid needs it, is read again from its
// statement through a cursor, so a print of the whole journal does not
// hold it in memory.
class PageRows {
public:
    explicit PageRows(const TPageOutput &out)
    {
        const bool whole = out.DataSet && out.DataSet->fetchMode() == db::DataSet::FetchMode::All;
        if (whole || !out.DataSet || out.Sql.isEmpty()) {
            if (out.DataSet) rows_ = std::make_unique<report::DataSetRows>(*out.DataSet);
            return;
        }
        query_ = std::make_unique<db::Query>(out.DataSet->readTransaction(), out.Sql);
        for (auto it = out.Params.cbegin(); it != out.Params.cend(); ++it)
            if (query_->hasParam(it.key())) query_->setParam(it.key(), it.value());
        rows_ = std::make_unique<report::QueryRows>(*query_);
    }
    report::RowSource *rows() const { return rows_.get(); }

private:
    std::unique_ptr<db::Query> query_;
    std::unique_ptr<report::RowSource> rows_;
};

// The shared engine's data set binding for one run.
class DataSetBinding {
public:
    DataSetBinding(report::Report &r, const QString &name, report::RowSource *rows) : r_(r), name_(name)
    {
        r_.bindDataSet(name_, rows);
    }
    ~DataSetBinding() { r_.unbindDataSet(name_); }
    DataSetBinding(const DataSetBinding &) = delete;
    DataSetBinding &operator=(const DataSetBinding &) = delete;

private:
    report::Report &r_;
    QString name_;
};

void printPage(const TPageOutput &out)
{
    report::Report &engine = MainReport();
    engine.loadFromFile(out.TemplateFile);
    engine.setDocumentName(out.DocumentName);
    // The designer gets the template itself.
    if (!out.RepeatStems.isEmpty() && !DesignReport) {
        report::ReportTemplate t = engine.layout();
        repeatColumn(t, out.RepeatStems, out.RepeatCount);
        engine.setLayout(std::move(t));
    }
    PageRows rows(out);
    DataSetBinding binding(engine, out.DataSetName, rows.rows());
    report::ValueHookBinding hook(engine, [&out](const QString &name, QVariant &value) {
        if (out.Variable) value = out.Variable(name);
    });
    ShowReport(engine);
}

// Workbook templates are .xlsx files under the base name the page gives;
// a site profile's own template comes before the default one.
QString workbookTemplate(const QString &pageTemplate)
{
    const QFileInfo info(pageTemplate);
    if (info.suffix().compare(QLatin1String("xlsx"), Qt::CaseInsensitive) == 0) return pageTemplate;
    return Localizator().FilePath(info.completeBaseName() + QStringLiteral(".xlsx"), true);
}

void exportPage(const TPageOutput &out)
{
    PageRows rows(out);
    if (!rows.rows()) return;
    xlsx::exportWorkbook(workbookTemplate(out.TemplateFile), *rows.rows(), out.Parameters, nullptr, out.DocumentName,
                         out.HiddenFields);
}

}  // namespace

void PrintPageReport(const TPageOutput &Output) { printPage(Output); }

void ExportPageWorkbook(const TPageOutput &Output) { exportPage(Output); }
