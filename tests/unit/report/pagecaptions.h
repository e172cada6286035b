#pragma once

// Whether a laid-out page ends with captions whose rows went on to the
// next page: what a reader sees as a title or caption row alone at the
// foot of a page.

#include "platform/report/page.h"

// The last item of the band a page ends with above its page footer, when
// that band is a block's or a group's caption (or, on any page but the
// last, the report's title or the page header); null otherwise.
inline const report::PageItem *strandedCaption(const report::Page &page, bool lastPage)
{
    const report::PageItem *last = nullptr;
    for (const report::PageItem &item : page.items)
        if (item.band != report::BandKind::PageFooter) last = &item;
    if (!last) return nullptr;
    switch (last->band) {
    case report::BandKind::Header:
    case report::BandKind::GroupHeader: return last;
    case report::BandKind::Title:
    case report::BandKind::PageHeader: return lastPage ? nullptr : last;
    default: return nullptr;
    }
}
