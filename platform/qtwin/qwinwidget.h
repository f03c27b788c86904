#pragma once

// A Qt widget placed in a native window of a host: a top-level widget whose
// native window is a child window of the host's window in the stand-in's
// window tree. The two keep one size: resizing the widget resizes its
// native window, and a SetWindowPos or MoveWindow of the native window
// resizes the widget. Showing and hiding go both ways as well.
#include <QWidget>

#include "platform/windows/window_types.h"

class QWinWidget : public QWidget {
    Q_OBJECT
public:
    explicit QWinWidget(HWND parentWnd, Qt::WindowFlags flags = {});
    ~QWinWidget() override;

    // The host's window this widget sits in.
    HWND parentWindow() const { return m_parentWindow; }
    // The widget's own native window (a child of parentWindow; null once the
    // host has destroyed it).
    HWND nativeWindow() const { return m_window; }
    // Shows the widget in the middle of its parent window.
    void showCentered();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    static LRESULT WindowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    void NativeResized(int width, int height);

    HWND m_parentWindow;
    HWND m_window = nullptr;
    bool m_syncing = false;  // a size change coming from the other side
};
