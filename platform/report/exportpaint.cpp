// Exports that paint the pages: PDF and the printer.
#include "platform/base/exception.h"
#include "platform/report/export.h"
#include "platform/report/uitexts.h"
#include "platform/report/pagepainter.h"
#include "platform/report/pagestore.h"

#include <QFile>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QPrinter>

namespace report {

namespace {

// The page size is given upright and turned by the orientation, so a 297 × 210 mm page becomes 210
// × 297 in landscape. Margins are zero because item positions are measured from the paper's edge.
QPageLayout layoutOf(const Page &page)
{
    const bool landscape = page.width > page.height;
    const QSizeF portrait = landscape ? QSizeF(page.height, page.width) : QSizeF(page.width, page.height);
    return QPageLayout(QPageSize(portrait, QPageSize::Millimeter),
                       landscape ? QPageLayout::Landscape : QPageLayout::Portrait, QMarginsF(0, 0, 0, 0),
                       QPageLayout::Millimeter);
}

// Paints pages one after another on a device that `beginPage` prepares.
template <typename Device>
void paintAll(const PageStore &pages, Device &device, int from, int to)
{
    QPainter painter;
    // A `to` of 0 means all pages, and larger values are capped. With `from` 2 and `to` 5 on 3
    // pages, indexes 1 and 2 are painted.
    const int last = to > 0 ? std::min(to, pages.count()) : pages.count();
    // A `from` below 1 counts as the first page.
    for (int i = std::max(1, from) - 1; i < last; ++i) {
        const Page page = pages.page(i);
        if (!painter.isActive()) {
            // The layout is set before begin(), which starts the document with that first page's
            // size. Later pages set their own layout before newPage(), so portrait and landscape
            // pages can mix.
            device.setPageLayout(layoutOf(page));
            if (!painter.begin(&device)) throw Exception(uiText(QStringLiteral("Не удалось начать печать документа")));
        } else {
            device.setPageLayout(layoutOf(page));
            device.newPage();
        }
        paintPage(painter, page, device.resolution(), pages.count());
    }
    // If the range holds no pages, the painter never begins and no document is started on the
    // device.
    if (painter.isActive()) painter.end();
}

}  // namespace

void exportPdf(const PageStore &pages, const QString &path)
{
    // Opening the path first turns an unwritable path into an Exception with the system's reason
    // before the PDF writer is created.
    QFile probe(path);
    if (!probe.open(QIODevice::WriteOnly))
        throw Exception(uiText(QStringLiteral("Не удалось создать файл %1: %2")).arg(path, probe.errorString()));
    probe.close();
    QPdfWriter writer(path);
    // This resolution reaches paintPage through device.resolution(), so item positions are scaled
    // to it.
    writer.setResolution(600);
    writer.setCreator(QStringLiteral("fuelcards"));
    paintAll(pages, writer, 1, 0);
}

void printPages(const PageStore &pages, QPrinter &printer)
{
    // Full-page mode places the origin at the paper's edge, matching the zero margins of layoutOf.
    printer.setFullPage(true);
    const bool range = printer.printRange() == QPrinter::PageRange;
    // A page range applies only when the print dialog chose one. Otherwise every page is printed.
    paintAll(pages, printer, range ? printer.fromPage() : 1, range ? printer.toPage() : 0);
}

}  // namespace report
