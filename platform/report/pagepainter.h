#pragma once

#include "platform/report/page.h"

#include <QImage>

class QPainter;

namespace report {

// Draws a built page; `dpi` is the paint device's resolution, so one
// painter serves the screen, the printer and PDF alike.
void paintPage(QPainter &painter, const Page &page, double dpi, int totalPages, bool markOverflows = false);
// The page as an image at `dpi` (preview, designer, screenshots); on
// screen, `markOverflows` frames in red the cells whose text did not fit.
QImage renderPage(const Page &page, double dpi, int totalPages, bool markOverflows = false);

}  // namespace report
