/*
 * Loads and saves report templates and turns a template into runs. start answers every referenced
 * name that is neither built in nor a bound field, through stored variables or the value hook. It
 * hands those answers, a copy of the template and the bound sources to a new Run, whose Layout
 * reads variables through a lambda over the run's own map. prepare and exportTo just finish that
 * layout before using the pages.
 */
#include "platform/report/report.h"

#include "platform/base/exception.h"
#include "platform/base/privatefile.h"
#include "platform/base/readfile.h"
#include "platform/report/templatexml.h"
#include "platform/report/textexpr.h"

#include <QSaveFile>
#include <QSet>

#include <optional>

namespace report {

namespace {

// What the template's reader takes at most (a template is kilobytes): a
// larger file is refused before it is read.
constexpr qint64 kLargestTemplate = 4 * 1024 * 1024;

// start leaves these names out of the variables it answers.
bool isBuiltIn(const QString &name)
{
    return name == u"Page" || name == u"TotalPages" || name == u"Line" || name == u"Date" || name == u"Now";
}

}  // namespace

// Members are built in declaration order, and layout_ comes after template_, variables_ and
// pages_, so everything it is handed is already constructed.
Run::Run(ReportTemplate t, QHash<QString, RowSource *> sources, QHash<QString, QVariant> variables)
    : template_(std::move(t)),
      variables_(std::move(variables)),
      layout_(
          template_, std::move(sources), [this](const QString &name) { return variables_.value(name); }, pages_)
{}

bool Report::loadFromFile(const QString &path, Source source)
{
    // Clearing first means a missing or refused file leaves an empty report that still records the
    // path.
    clear();
    fileName_ = path;
    // A template of the site profile, or a document the program stored:
    // what stands in its place but is no regular file (a named pipe, a
    // device) is refused, never waited on.
    const bool stored = source == Source::StoredDocument;
    std::optional<QByteArray> bytes;
    try {
        bytes = readfile::read(path, {kLargestTemplate, stored ? u"документ отчета" : u"шаблон отчета"});
    } catch (const Exception &e) {
        throw Exception((stored ? QStringLiteral("Не удалось открыть документ %1: %2")
                                : QStringLiteral("Не удалось открыть шаблон отчета %1: %2"))
                            .arg(path, e.message()));
    }
    if (!bytes) return false;
    try {
        template_ = parseTemplate(*bytes);
    } catch (const Exception &e) {
        throw Exception(e.message() + QStringLiteral("\n\nФайл %1").arg(path));
    }
    return true;
}

void Report::saveToFile(const QString &path) const
{
    // QSaveFile writes beside the target and replaces it only on commit, so a failed save leaves
    // the earlier file as it was.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        throw Exception(QStringLiteral("Не удалось создать файл %1: %2").arg(path, file.errorString()));
    file.write(serializeTemplate(template_));
    if (!file.commit())
        throw Exception(QStringLiteral("Не удалось записать файл %1: %2").arg(path, file.errorString()));
}

void Report::clear()
{
    template_ = ReportTemplate{};
    fileName_.clear();
    documentName_.clear();
}

QString Report::variable(const QString &name) const
{
    const Variable *v = template_.variable(name);
    return v ? v->value : QString();
}

void Report::setVariable(const QString &name, const QString &expression)
{
    if (Variable *v = template_.variable(name))
        v->value = expression;
    else
        template_.variables.push_back({name, expression});
}

void Report::bindDataSet(const QString &name, RowSource *rows)
{
    if (rows)
        sources_.insert(name, rows);
    else
        sources_.remove(name);
}

QStringList Report::dataSetNames() const
{
    QStringList names = sources_.keys();
    names.sort();
    return names;
}

QString Report::literalText(const QString &expression)
{
    // Example: 'it''s' becomes it's; a lone apostrophe is shorter than two characters and returned
    // as it stands.
    if (expression.size() >= 2 && expression.startsWith(u'\'') && expression.endsWith(u'\''))
        return expression.mid(1, expression.size() - 2).replace(QStringLiteral("''"), QStringLiteral("'"));
    return expression;
}

QVariant Report::answer(const QString &name) const
{
    // A stored variable with a non-empty expression wins over the hook; with neither, the invalid
    // QVariant prints nothing.
    if (const Variable *v = template_.variable(name); v && !v->value.isEmpty()) return literalText(v->value);
    QVariant value;
    if (hook_) hook_(name, value);
    return value;
}

std::unique_ptr<Run> Report::start()
{
    QSet<QString> names;
    for (const Reference &r : allReferences(template_))
        if (r.kind == Reference::Kind::Name && !isBuiltIn(r.name)) names.insert(r.name);
    QSet<QString> fieldNames;
    for (auto it = sources_.cbegin(); it != sources_.cend(); ++it)
        for (const QString &f : it.value()->fields()) {
            // Fields count in two spellings: lower-cased alone, and qualified by the data set's
            // name as written. For a set tbl with field Sum, the references SUM and tbl.Sum both
            // count as fields.
            fieldNames.insert(f.toLower());
            fieldNames.insert(it.key() + u'.' + f);
        }
    QHash<QString, QVariant> variables;
    try {
        for (const QString &name : std::as_const(names))
            if (!fieldNames.contains(name.toLower()) && !fieldNames.contains(name))
                variables.insert(name, answer(name));
    } catch (...) {
        // The hook is unbound before the exception goes on, so a later run does not call the
        // failing hook unless it is set again.
        clearValueHook();
        throw;
    }
    auto run = std::make_unique<Run>(template_, sources_, std::move(variables));
    run->setDocumentName(documentName_.isEmpty() ? template_.name : documentName_);
    return run;
}

std::unique_ptr<Run> Report::prepare()
{
    auto run = start();
    run->finish();
    return run;
}

void Report::exportTo(ExportFormat format, const QString &path)
{
    auto run = prepare();
    // The run lives only for this export and is dropped once the file is produced.
    privatefile::produceFile(path, [&](const QString &work) { exportPages(run->pages(), format, work); });
}

}  // namespace report
