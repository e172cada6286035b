#pragma once

#include <QPlainTextEdit>

#include <functional>

// A plain text editor with a gutter on its left that names each line (the
// owner says what), and one line that can be marked as faulty.
class TGutterEditor : public QPlainTextEdit {
    Q_OBJECT
public:
    explicit TGutterEditor(QWidget *parent = nullptr);

    // The label of a line, empty for none, and whether it is shown as out of
    // the ordinary.
    std::function<QString(int Line, bool &Unusual)> LineLabel;
    void setGutterWidth(int Width);
    int gutterWidth() const { return gutterWidth_; }

    // Marks one line (-1: none) and puts the caret on it, keeping its column.
    void markErrorLine(int Line);
    int errorLine() const { return errorLine_; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    friend class TGutter;
    void paintGutter(QPaintEvent *event);

    QWidget *gutter_;
    int gutterWidth_ = 70;
    int errorLine_ = -1;
};
