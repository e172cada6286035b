#pragma once

#include "platform/report/page.h"

#include <QImage>

class QPainter;

namespace report {

// Draws a built page; `dpi` is the paint device's resolution, so one
// painter serves the screen, the printer and PDF alike.
void paintPage(QPainter &painter, const Page &page, double dpi, int totalPages);
// The page as an image at `dpi` (preview, designer, screenshots).
QImage renderPage(const Page &page, double dpi, int totalPages);

}  // namespace report
