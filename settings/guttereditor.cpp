/*
 * Adds a painted column of line labels to QPlainTextEdit. TGutter is a child widget that hands its
 * paint events to the editor's paintGutter. The editor reserves the gutter's width as a left
 * viewport margin and lays the gutter over that margin on every resize or width change. Labels
 * come from the owner's LineLabel callback, and the line set by markErrorLine gets a highlight
 * across the text and a red label.
 */
#include "settings/guttereditor.h"

#include <QPainter>
#include <QTextBlock>

class TGutter : public QWidget {
public:
    explicit TGutter(TGutterEditor *editor) : QWidget(editor), editor_(editor) {}
    QSize sizeHint() const override { return {editor_->gutterWidth(), 0}; }

protected:
    void paintEvent(QPaintEvent *event) override { editor_->paintGutter(event); }

private:
    TGutterEditor *editor_;
};

TGutterEditor::TGutterEditor(QWidget *parent) : QPlainTextEdit(parent), gutter_(new TGutter(this))
{
    setViewportMargins(gutterWidth_, 0, 0, 0);
    // updateRequest reports scrolling as dy and edits as a rect. The gutter scrolls by the same
    // amount, or repaints only that band, so its labels stay beside their lines.
    connect(this, &QPlainTextEdit::updateRequest, this, [this](const QRect &rect, int dy) {
        if (dy)
            gutter_->scroll(0, dy);
        else
            gutter_->update(0, rect.y(), gutter_->width(), rect.height());
    });
}

void TGutterEditor::setGutterWidth(int Width)
{
    gutterWidth_ = Width;
    setViewportMargins(gutterWidth_, 0, 0, 0);
    const QRect r = contentsRect();
    // Placed here as well, because a width change alone brings no resize event.
    gutter_->setGeometry(QRect(r.left(), r.top(), gutterWidth_, r.height()));
}

void TGutterEditor::resizeEvent(QResizeEvent *event)
{
    QPlainTextEdit::resizeEvent(event);
    const QRect r = contentsRect();
    gutter_->setGeometry(QRect(r.left(), r.top(), gutterWidth_, r.height()));
}

void TGutterEditor::markErrorLine(int Line)
{
    errorLine_ = Line;
    QList<QTextEdit::ExtraSelection> marks;
    const QTextBlock block = document()->findBlockByNumber(Line);
    // A -1, or a number past the last block, leaves the list empty, which clears an earlier mark.
    if (Line >= 0 && block.isValid()) {
        QTextEdit::ExtraSelection mark;
        mark.format.setBackground(QColor(0xFF, 0xC0, 0xC0));
        mark.format.setForeground(QColor(0x80, 0, 0));
        mark.format.setProperty(QTextFormat::FullWidthSelection, true);
        mark.cursor = QTextCursor(block);
        marks.append(mark);
        QTextCursor caret = textCursor();
        const int column = caret.positionInBlock();
        // block.length() counts the block's closing separator, so the caret lands at the line's
        // end at most: column 12 on a 5-character line gives position 5 in the block.
        caret.setPosition(block.position() + qMin(column, block.length() - 1));
        setTextCursor(caret);
        ensureCursorVisible();
    }
    setExtraSelections(marks);
    gutter_->update();
}

void TGutterEditor::paintGutter(QPaintEvent *event)
{
    QPainter painter(gutter_);
    painter.fillRect(event->rect(), palette().color(QPalette::Window));
    painter.setFont(font());
    QTextBlock block = firstVisibleBlock();
    // The top is in viewport coordinates, which match the gutter's because both start at the
    // contents rect's top.
    int top = qRound(blockBoundingGeometry(block).translated(contentOffset()).top());
    while (block.isValid() && top <= event->rect().bottom()) {
        const int height = qRound(blockBoundingRect(block).height());
        bool unusual = false;
        const QString label = LineLabel ? LineLabel(block.blockNumber(), unusual) : QString();
        // Lines with an empty label, hidden blocks and blocks above the dirty rect are not drawn,
        // but their height is still added to top.
        if (!label.isEmpty() && block.isVisible() && top + height >= event->rect().top()) {
            painter.setPen(unusual || block.blockNumber() == errorLine_ ? QColor(0xC0, 0, 0)
                                                                        : palette().color(QPalette::Text));
            painter.drawText(0, top, gutterWidth_ - 5, height, Qt::AlignRight | Qt::AlignVCenter, label);
        }
        block = block.next();
        top += height;
    }
}
