/*
 * Keeps a run's built pages serialized in a temporary file, appending each one at the end and
 * remembering its offset. page() reads a page back through a one-page cache, which replace()
 * clears because the replaced page gets a new offset.
 */
#include "platform/report/pagestore.h"

#include "platform/base/exception.h"

namespace report {

PageStore::PageStore()
{
    if (!file_.open())
        throw Exception(QStringLiteral("Не удалось создать временный файл отчета: %1").arg(file_.errorString()));
}

qint64 PageStore::write(const Page &page)
{
    const qint64 at = file_.size();
    file_.seek(at);
    QDataStream out(&file_);
    out << page;
    if (out.status() != QDataStream::Ok)
        throw Exception(QStringLiteral("Не удалось записать страницу отчета: %1").arg(file_.errorString()));
    return at;
}

void PageStore::append(const Page &page) { offsets_.push_back(write(page)); }

void PageStore::replace(int index, const Page &page)
{
    offsets_[index] = write(page);
    cached_.reset();
}

Page PageStore::page(int index) const
{
    if (cached_ && cached_->first == index) return cached_->second;
    // Written pages may still sit in the file's buffer; flushing first lets the read see them.
    file_.flush();
    file_.seek(offsets_.at(index));
    QDataStream in(&file_);
    Page p;
    in >> p;
    cached_.emplace(index, p);
    return p;
}

}  // namespace report
