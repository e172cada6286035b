#pragma once

#include "terminal/ui/balloontip.h"
#include "terminal/ui/deviceicons.h"
#include "terminal/ui/devicemanager.h"

#include <QApplication>
#include <QImage>
#include <QMouseEvent>
#include <QStatusBar>

#include "tests/support/qtprint.h"

#include <gtest/gtest.h>

#include <memory>

// A status bar of its own with the device panel on it, shown off screen.
class IndicatorTest : public testing::Test {
protected:
    void SetUp() override
    {
        bar.resize(400, 24);
        bar.show();
        manager = std::make_unique<TDeviceManager>(&bar, DeviceIcons());
        QApplication::processEvents();
    }

    QWidget *panel() const { return manager->Panel(); }
    // The panel as drawn now (draws it, which also places the icons).
    QImage drawn() const { return panel()->grab().toImage(); }

    void send(QEvent::Type type, const QPoint &pos) const
    {
        QMouseEvent e(type, pos, panel()->mapToGlobal(pos), type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton,
                      type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(panel(), &e);
    }
    void click(const QPoint &pos) const { send(QEvent::MouseButtonPress, pos); }
    void move(const QPoint &pos) const { send(QEvent::MouseMove, pos); }

    QStatusBar bar;
    std::unique_ptr<TDeviceManager> manager;
};
