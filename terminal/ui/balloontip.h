#pragma once

#include <QRect>
#include <QString>
#include <QWidget>

// A balloon-shaped tool tip: a rounded box with a title (and an optional
// warning or error icon) over a text, its stem pointing at the middle of the
// area it explains. It stays until it is hidden or destroyed.
class TBalloonTip : public QWidget {
    Q_OBJECT
public:
    enum TitleIcon { NoIcon, WarningIcon, ErrorIcon };

    explicit TBalloonTip(QWidget *Owner);

    void SetTitle(const QString &Title, TitleIcon Icon);
    void SetText(const QString &Text);
    // Places the tip over Area (global coordinates; below it when there is no
    // room above) and shows it.
    void Activate(const QRect &Area);

    QString Title() const { return FTitle; }
    QString Text() const { return FText; }
    TitleIcon Icon() const { return FIcon; }
    // Where the stem points, in global coordinates.
    QPoint StemTip() const { return mapToGlobal(FStemTip); }

protected:
    void paintEvent(QPaintEvent *) override;

private:
    void Relayout();
    QRect BoxRect() const;

    QString FTitle;
    QString FText;
    TitleIcon FIcon = NoIcon;
    QRect FArea;
    bool FStemDown = true;  // the box stands above the area
    QPoint FStemTip;
};
