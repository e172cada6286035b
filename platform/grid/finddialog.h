#pragma once

#include <QDialog>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace grid {

class Grid;

// The grid's find dialog: a text in one column, the whole value or a part
// of it, without regard to case, compared with what the grid shows;
// forward or backward from the grid's current row. Rows not read yet are
// read as the search reaches them, like the grid reads them when it
// scrolls, and Cancel stops a search through a large journal (when no
// search runs it closes the dialog). A found row becomes the grid's
// current row, in the chosen column.
class FindDialog : public QDialog {
    Q_OBJECT
public:
    enum class Result { Found, NotFound, Cancelled };

    explicit FindDialog(Grid *grid);

    // The grid's visible columns into the column list, the current one chosen.
    void takeColumns();
    // Ready for typing at every opening: the text box has the focus, its
    // text selected so that a new one replaces it, Enter finds, and the
    // last search's result is gone.
    void startTyping();
    // One search with the dialog's choices, from the row after (or before)
    // the current one.
    Result findNext();
    // Stops the running search at its next look at the window.
    void cancelSearch() { cancelled_ = true; }
    // Rows compared by the last search.
    int rowsCompared() const { return compared_; }

    QComboBox *columnBox() const { return column_; }
    QLineEdit *textEdit() const { return text_; }
    QCheckBox *wholeBox() const { return whole_; }
    QRadioButton *forwardButton() const { return forward_; }
    QRadioButton *backwardButton() const { return backward_; }
    QPushButton *findButton() const { return find_; }
    QPushButton *cancelButton() const { return cancel_; }
    QLabel *statusLabel() const { return status_; }

protected:
    void showEvent(QShowEvent *event) override;

private:
    void cancelClicked();
    bool matches(const QString &shown, const QString &text) const;
    void enableFind(bool focus);

    Grid *grid_;
    QComboBox *column_;
    QLineEdit *text_;
    QCheckBox *whole_;
    QRadioButton *forward_, *backward_;
    QPushButton *find_, *cancel_;
    QLabel *status_;
    bool searching_ = false;
    bool cancelled_ = false;
    int compared_ = 0;
};

}  // namespace grid
