/*
 * Shows a run's pages while the run is still laying them out. A zero-interval timer calls
 * layoutMore, which steps the run a slice of rows at a time. Every change of page, zoom or size
 * goes through render, which reads the current page from the run's store and paints it at the
 * resolution dpiForZoom picks. updateState keeps the page box, navigation, progress and overflow
 * note in line with the page count. Print and export first finish any pending layout, so they see
 * every page.
 */
#include "platform/report/preview.h"
#include "platform/report/uitexts.h"

#include "platform/base/exception.h"
#include "platform/base/privatefile.h"
#include "platform/dialogs/dialogs.h"
#include "platform/report/pagepainter.h"

#include <QAction>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QPrintDialog>
#include <QPrinter>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpinBox>
#include <QStatusBar>
#include <QTableWidget>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace report {

namespace {

// Rows laid out between two looks at the event loop.
constexpr int kRowsPerSlice = 400;

// The zoom box lists the two fitting modes first, then one entry per kPercents value; these
// enumerators are its indices, so entry kFirstPercent + i is kPercents[i].
enum ZoomEntry { kPageWidth, kWholePage, kFirstPercent };
const int kPercents[] = {50, 75, 100, 150, 200};

}  // namespace

PreviewDialog::PreviewDialog(std::unique_ptr<Run> run, bool allowEdit, QWidget *parent)
    : QDialog(parent), run_(std::move(run)), allowEdit_(allowEdit)
{
    setObjectName(QStringLiteral("frxPreview"));
    setWindowTitle(uiText(QStringLiteral("Предварительный просмотр")));
    resize(900, 760);

    toolbar_ = new QToolBar(this);
    toolbar_->setToolButtonStyle(Qt::ToolButtonTextOnly);
    acPrint_ = toolbar_->addAction(uiText(QStringLiteral("Печать")), this, &PreviewDialog::print);
    acPrint_->setShortcut(QKeySequence::Print);
    auto *exportMenu = new QMenu(this);
    for (ExportFormat f : {ExportFormat::Pdf, ExportFormat::Html, ExportFormat::Xlsx, ExportFormat::Rtf})
        exportMenu->addAction(exportSuffix(f).toUpper(), this, [this, f] { exportTo(f); });
    auto *exportButton = new QToolButton(this);
    exportButton->setText(uiText(QStringLiteral("Экспорт")));
    exportButton->setMenu(exportMenu);
    exportButton->setPopupMode(QToolButton::InstantPopup);
    toolbar_->addWidget(exportButton);
    toolbar_->addSeparator();
    zoom_ = new QComboBox(this);
    zoom_->addItem(uiText(QStringLiteral("По ширине страницы")));
    zoom_->addItem(uiText(QStringLiteral("Страница целиком")));
    for (int p : kPercents) zoom_->addItem(QStringLiteral("%1%").arg(p));
    // A landscape page shows whole in its width, not cut at 100 %.
    zoom_->setCurrentIndex(kPageWidth);
    toolbar_->addWidget(zoom_);
    toolbar_->addSeparator();
    acFirst_ = toolbar_->addAction(uiText(QStringLiteral("|<")), this, [this] { showPage(0); });
    // Navigation passes raw indices such as -1 or one past the end; showPage clamps them.
    acPrev_ = toolbar_->addAction(uiText(QStringLiteral("<")), this, [this] { showPage(page_ - 1); });
    pageBox_ = new QSpinBox(this);
    pageBox_->setMinimum(1);
    toolbar_->addWidget(pageBox_);
    pageCountLabel_ = new QLabel(this);
    toolbar_->addWidget(pageCountLabel_);
    acNext_ = toolbar_->addAction(uiText(QStringLiteral(">")), this, [this] { showPage(page_ + 1); });
    acLast_ = toolbar_->addAction(uiText(QStringLiteral(">|")), this, [this] { showPage(pageCount() - 1); });
    toolbar_->addSeparator();
    acEdit_ = toolbar_->addAction(uiText(QStringLiteral("Редактировать")), this, &PreviewDialog::editPage);
    acEdit_->setEnabled(allowEdit_);
    toolbar_->addSeparator();
    toolbar_->addAction(uiText(QStringLiteral("Закрыть")), this, &QDialog::accept);

    scroll_ = new QScrollArea(this);
    scroll_->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    scroll_->setBackgroundRole(QPalette::Dark);
    view_ = new QLabel;
    view_->setObjectName(QStringLiteral("pageView"));
    scroll_->setWidget(view_);
    scroll_->setWidgetResizable(false);

    auto *statusRow = new QHBoxLayout;
    status_ = new QLabel(this);
    progress_ = new QProgressBar(this);
    progress_->setMaximumWidth(260);
    cancel_ = new QPushButton(uiText(QStringLiteral("Отмена")), this);
    connect(cancel_, &QPushButton::clicked, this, &PreviewDialog::cancelLayout);
    overflow_ = new QLabel(this);
    overflow_->setObjectName(QStringLiteral("overflowNote"));
    overflow_->setStyleSheet(QStringLiteral("color: #b00000; font-weight: bold"));
    overflow_->setVisible(false);
    statusRow->addWidget(status_, 1);
    statusRow->addWidget(overflow_);
    statusRow->addWidget(progress_);
    statusRow->addWidget(cancel_);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 4);
    layout->addWidget(toolbar_);
    layout->addWidget(scroll_, 1);
    layout->addLayout(statusRow);

    connect(zoom_, &QComboBox::currentIndexChanged, this, [this] { render(); });
    // The box counts from 1 while page_ counts from 0; the comparison skips a value that already
    // names the shown page.
    connect(pageBox_, &QSpinBox::valueChanged, this, [this](int v) {
        if (v - 1 != page_) showPage(v - 1);
    });

    timer_ = new QTimer(this);
    // An interval of zero fires whenever the event loop is idle, so layout runs in slices between
    // user events.
    timer_->setInterval(0);
    connect(timer_, &QTimer::timeout, this, &PreviewDialog::layoutMore);
    // The first page is shown before the rest is laid out.
    while (run_->pages().count() == 0 && run_->step(kRowsPerSlice)) {}
    // A run that finished within the first slices needs no timer; otherwise layoutMore continues
    // from here.
    if (!run_->pages().complete()) timer_->start();
    render();
    updateState();
}

PreviewDialog::~PreviewDialog() = default;

int PreviewDialog::pageCount() const { return run_->pages().count(); }

bool PreviewDialog::layoutFinished() const { return run_->pages().complete(); }

void PreviewDialog::layoutMore()
{
    try {
        if (!run_->step(kRowsPerSlice)) {
            timer_->stop();
            render();  // the page count is known now
        }
    } catch (const std::exception &e) {
        // A failing step stops further layout, but the pages already built stay in view.
        timer_->stop();
        ShowException(e, this);
    }
    updateState();
}

void PreviewDialog::cancelLayout()
{
    // Only the timer stops: the store never becomes complete, so updateState reports the layout as
    // interrupted, and print or export finish it later.
    timer_->stop();
    updateState();
}

void PreviewDialog::updateState()
{
    const bool running = timer_->isActive();
    const qint64 total = run_->layout().rowsTotal();
    progress_->setVisible(running);
    cancel_->setVisible(running);
    if (running) {
        // With no known row total, the range 0..0 makes the bar a busy indicator; otherwise
        // progress counts in tenths of a percent, so 250 rows done of 1000 set 250.
        progress_->setRange(0, total > 0 ? 1000 : 0);
        if (total > 0) progress_->setValue(int(1000 * run_->layout().rowsDone() / total));
        status_->setText(uiText(QStringLiteral("Построение отчета: страниц %1, строк %2"))
                             .arg(pageCount())
                             .arg(run_->layout().rowsDone()));
    } else {
        status_->setText(layoutFinished() ? uiText(QStringLiteral("Страниц: %1")).arg(pageCount())
                                          : uiText(QStringLiteral("Построение прервано: страниц %1")).arg(pageCount()));
    }
    showOverflows();
    // Before the first page exists the box still needs a maximum of at least 1.
    const int n = std::max(1, pageCount());
    // Signals are blocked so setting the value here does not call showPage back through
    // valueChanged.
    pageBox_->blockSignals(true);
    pageBox_->setMaximum(n);
    pageBox_->setValue(page_ + 1);
    pageBox_->blockSignals(false);
    pageCountLabel_->setText(layoutFinished() ? uiText(QStringLiteral(" из %1 ")).arg(n)
                                              : uiText(QStringLiteral(" из %1… ")).arg(n));
    acFirst_->setEnabled(page_ > 0);
    acPrev_->setEnabled(page_ > 0);
    acNext_->setEnabled(page_ + 1 < pageCount());
    acLast_->setEnabled(page_ + 1 < pageCount());
}

void PreviewDialog::showOverflows()
{
    const Layout &layout = run_->layout();
    overflow_->setVisible(layout.overflowCount() > 0);
    if (layout.overflowCount() == 0) return;
    overflow_->setText(uiText(QStringLiteral("Не уместились значения: %1")).arg(layout.overflowCount()));
    QStringList lines;
    for (const Overflow &o : layout.overflows()) {
        // The tooltip lists at most 20 places, then an ellipsis, however many overflows there are.
        if (lines.size() == 20) {
            lines << QStringLiteral("…");
            break;
        }
        // The field name is escaped because the lines are joined with <br> and shown as rich text.
        lines
            << uiText(QStringLiteral("Страница %1, %2: %3")).arg(o.page).arg(bandName(o.band), o.field.toHtmlEscaped());
    }
    overflow_->setToolTip(lines.join(QStringLiteral("<br>")));
}

void PreviewDialog::showPage(int index)
{
    // With no pages nothing is shown; otherwise any index, such as -1 from Previous on the first
    // page, is clamped into range.
    if (pageCount() == 0) return;
    page_ = std::clamp(index, 0, pageCount() - 1);
    render();
    updateState();
}

void PreviewDialog::setZoomIndex(int index) { zoom_->setCurrentIndex(index); }

double PreviewDialog::dpiForZoom() const
{
    const double screenDpi = logicalDpiX();
    if (pageCount() == 0) return screenDpi;
    const Page page = run_->pages().page(page_);
    // 24 pixels of the viewport are kept free around the page.
    const double widthPx = scroll_->viewport()->width() - 24;
    const double heightPx = scroll_->viewport()->height() - 24;
    switch (zoom_->currentIndex()) {
    case kPageWidth: {
        // A page taller than the view brings the vertical scroll bar, which
        // takes its width from the view.
        const QScrollBar *bar = scroll_->verticalScrollBar();
        // Example: a viewport 824 pixels wide gives widthPx 800, and a 210 mm page is 8.27 inches,
        // so about 96.8 dpi.
        const double dpi = widthPx / (page.width / 25.4);
        // A visible bar has already narrowed the viewport, and a page no taller than the viewport
        // brings no bar. Otherwise the bar's width is taken off in advance. At 96.8 dpi a 297 mm
        // page is about 1132 pixels high, so a lower viewport gets the narrower fit.
        if (bar->isVisible() || page.height / 25.4 * dpi <= heightPx + 24) return std::max(20.0, dpi);
        return std::max(20.0, (widthPx - bar->sizeHint().width()) / (page.width / 25.4));
    }
    // The smaller of the width and height fits keeps both sides inside the viewport; 20 dpi is the
    // floor for a tiny window.
    case kWholePage: return std::max(20.0, std::min(widthPx / (page.width / 25.4), heightPx / (page.height / 25.4)));
    // Index kFirstPercent (2) maps to kPercents[0], 50 %.
    default: return screenDpi * kPercents[zoom_->currentIndex() - kFirstPercent] / 100.0;
    }
}

void PreviewDialog::render()
{
    if (pageCount() == 0) {
        view_->clear();
        return;
    }
    // Until layout finishes the page count passed is 0, which page.h marks as not known yet; the
    // preview always frames overflowing cells.
    const QImage image = renderPage(run_->pages().page(page_), dpiForZoom(), layoutFinished() ? pageCount() : 0, true);
    view_->setPixmap(QPixmap::fromImage(image));
    // The scroll area does not resize its widget, so the view takes the image's size for the
    // scroll bars to match.
    view_->resize(image.size());
}

void PreviewDialog::resizeEvent(QResizeEvent *event)
{
    QDialog::resizeEvent(event);
    // Only the fitting modes depend on the viewport's size; a percentage zoom keeps its image.
    if (zoom_->currentIndex() < kFirstPercent) render();
}

void PreviewDialog::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (zoom_->currentIndex() < kFirstPercent) render();
}

void PreviewDialog::exportTo(ExportFormat format)
{
    try {
        // An export needs every page and the final page count, so a pending layout is stopped and
        // finished here in one go.
        if (!layoutFinished()) {
            timer_->stop();
            run_->finish();
            updateState();
        }
        const QString name = run_->documentName().isEmpty() ? uiText(QStringLiteral("Отчет")) : run_->documentName();
        const QString target =
            AskExportFile(this, name + u'.' + exportSuffix(format), exportFilter(format), exportSuffix(format));
        // An empty path ends here with nothing written.
        if (target.isEmpty()) return;
        // A report shows card data: the file is the user's alone.
        privatefile::produceFile(target, [&](const QString &work) { exportPages(run_->pages(), format, work); });
        ShowExported(target, this);
    } catch (const std::exception &e) {
        ShowException(e, this);
    }
}

void PreviewDialog::print()
{
    try {
        if (!layoutFinished()) {
            timer_->stop();
            run_->finish();
            updateState();
        }
        QPrinter printer(QPrinter::HighResolution);
        QPrintDialog dialog(&printer, this);
        dialog.setObjectName(QStringLiteral("printDialog"));
        // The print range offered is the final page count, since layout was finished above.
        dialog.setMinMax(1, pageCount());
        if (Dialogs().exec(dialog) != QDialog::Accepted) return;
        printPages(run_->pages(), printer);
    } catch (const std::exception &e) {
        ShowException(e, this);
    }
}

void PreviewDialog::editPage()
{
    // Editing is refused unless it is allowed and a page exists, since the method can also be
    // called directly.
    if (!allowEdit_ || pageCount() == 0) return;
    Page page = run_->pages().page(page_);
    QDialog dialog(this);
    dialog.setObjectName(QStringLiteral("pageEditor"));
    dialog.setWindowTitle(uiText(QStringLiteral("Тексты страницы %1")).arg(page_ + 1));
    // One row per item, in the page's order; the rows map back to items by index once accepted.
    auto *table = new QTableWidget(int(page.items.size()), 1, &dialog);
    table->setObjectName(QStringLiteral("texts"));
    table->setHorizontalHeaderLabels({uiText(QStringLiteral("Текст"))});
    table->horizontalHeader()->setStretchLastSection(true);
    for (int i = 0; i < int(page.items.size()); ++i) table->setItem(i, 0, new QTableWidgetItem(page.items[i].text));
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    auto *layout = new QVBoxLayout(&dialog);
    layout->addWidget(table);
    layout->addWidget(buttons);
    dialog.resize(600, 500);
    if (Dialogs().exec(dialog) != QDialog::Accepted) return;
    // Only changed texts are written back, so an untouched item keeps its typed value for exports.
    for (int i = 0; i < int(page.items.size()); ++i) {
        const QString text = table->item(i, 0)->text();
        if (text != page.items[i].text) {
            page.items[i].text = text;
            page.items[i].value = QVariant();  // the operator's text replaces the value
        }
    }
    // The edited page is written anew to the store, and its cached copy is dropped before the
    // redraw.
    run_->pages().replace(page_, page);
    render();
}

}  // namespace report
