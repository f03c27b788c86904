/*
 * Declares a widget that turns its show, hide and resize events into signals, and a frame class
 * that adds only its own Qt meta-object.
 */
#pragma once

// The plug-in object's panels: widgets that report their visibility.
#include <QFrame>
#include <QWidget>

class QHPanel : public QWidget {
    Q_OBJECT
public:
    using QWidget::QWidget;

signals:
    void shown();
    void hidden();
    void resized();
    void viewChanged(bool _bIsDisplayed);

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
};

class QHFrame : public QFrame {
    Q_OBJECT
public:
    using QFrame::QFrame;
};
