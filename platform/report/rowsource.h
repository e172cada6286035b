#pragma once

#include <QString>
#include <QStringList>
#include <QVariant>

namespace report {

// Rows the report engine reads, one at a time, by field name. The engine
// never holds more than the current and the previous row, so a source may
// stream from a database cursor or a generator of any length.
class RowSource {
public:
    virtual ~RowSource() = default;

    // Field names of every row.
    virtual QStringList fields() const = 0;
    // Goes back before the first row (a band over the source starts here).
    virtual void rewind() = 0;
    // Moves to the next row; false when there is none.
    virtual bool next() = 0;
    // A field of the current row; an invalid QVariant for NULL or an
    // unknown name.
    virtual QVariant value(const QString &field) const = 0;
    // Number of rows when known in advance (progress), else -1.
    virtual qint64 sizeHint() const { return -1; }
    // Makes the row its owner shows as current the one read (a band over
    // "the current row"); false when there is none. The default: the first.
    virtual bool selectCurrent()
    {
        rewind();
        return next();
    }
};

}  // namespace report
