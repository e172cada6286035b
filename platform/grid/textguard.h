#pragma once

#include <QPointer>
#include <QString>
#include <QValidator>

class QComboBox;
class QLineEdit;
class QPlainTextEdit;
class QWidget;

namespace db {
class Transaction;
}

namespace grid {

// Keeps what the operator types, pastes or drops into a text box within
// what the box's database column can take: no more characters than the
// column holds, and only characters of the connection's code page (the
// database would store any other as "?" without a word). An input that
// breaks either is refused whole: the box keeps its text, nothing is cut,
// and a message names the box's field and says why. Text the program puts
// into the box itself is not checked.
class TextGuard : public QValidator {
    Q_OBJECT
public:
    // Guards a line edit, an editable list (its line edit; the list is the
    // box the messages name) or a plain text editor. A maximum of 0 takes
    // any length. Guarding a box again gives its guard, with the new
    // maximum.
    static TextGuard *guard(QLineEdit *edit, int maxLength);
    static TextGuard *guard(QComboBox *box, int maxLength);
    static TextGuard *guard(QPlainTextEdit *edit, int maxLength);
    // The guard of a box (a line edit, an editable list, a plain text
    // editor); nullptr when it has none.
    static TextGuard *of(const QWidget *box);

    int maxLength() const { return maxLength_; }
    void setMaxLength(int maxLength) { maxLength_ = qMax(0, maxLength); }
    // The field's name in the messages; by default the caption of the box's
    // row in its form, else its label's text.
    void setCaption(const QString &caption) { caption_ = caption; }
    QString caption() const;

    // The box's letters become capitals as they are typed (card numbers).
    void setUpperCase(bool upper) { upperCase_ = upper; }

    // Why the text cannot go into the box, in the operator's words; empty
    // when it can.
    QString problem(const QString &text) const;

    State validate(QString &input, int &pos) const override;

signals:
    // An input was refused; the message is about to be shown.
    void refused(const QString &message);

private:
    explicit TextGuard(QWidget *box, int maxLength);
    void refuse(const QString &message);

    QPointer<QWidget> box_;
    int maxLength_ = 0;
    QString caption_;
    mutable QString lastProblem_;  // of the last text validate() turned down
    QString plainAccepted_;        // a plain text editor's last text that passed
    bool messagePending_ = false;
    bool upperCase_ = false;
};

// Guards a box that is not bound to a data set but whose text the program
// writes into a table's column: the column's length comes from the
// database (names as the schema spells them). A line edit, an editable
// list or a plain text editor.
TextGuard *guardColumn(QWidget *box, db::Transaction &tr, const QString &table, const QString &column);

}  // namespace grid
