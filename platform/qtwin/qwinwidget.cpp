/*
 * Pairs a Qt widget with a native child window and carries size and visibility between them. Qt
 * events go out through SetWindowPos and ShowWindow; window messages come back through
 * WindowProcedure, which finds the widget in the window's user data. Both directions share
 * m_syncing: whichever side starts a change sets it, and the other side passes nothing back while
 * it is set, which stops the echo.
 */
#include "platform/qtwin/qwinwidget.h"

#include <QResizeEvent>

#include "platform/windows/window_tree.h"

QWinWidget::QWinWidget(HWND parentWnd, Qt::WindowFlags flags) : QWidget(nullptr, flags), m_parentWindow(parentWnd)
{
    m_window =
        CreateWindowExW(0, u"QWinWidget", u"", WS_CHILD, 0, 0, width(), height(), parentWnd, nullptr, nullptr, nullptr);
    if (m_window != nullptr) {
        // The user data is set before the procedure, so WindowProcedure can find the widget from
        // its first message on.
        SetWindowLongPtrW(m_window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
        SetWindowLongPtrW(m_window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&QWinWidget::WindowProcedure));
    }
}

QWinWidget::~QWinWidget()
{
    if (m_window != nullptr) {
        const HWND window = m_window;
        // The procedure is detached first, so that DestroyWindow sends no message into a widget
        // that is already being destroyed.
        SetWindowLongPtrW(window, GWLP_WNDPROC, 0);
        m_window = nullptr;
        DestroyWindow(window);
    }
}

void QWinWidget::showCentered()
{
    RECT parent{};
    if (m_parentWindow != nullptr && GetClientRect(m_parentWindow, &parent)) {
        const QSize size = sizeHint().expandedTo(minimumSize());
        resize(size);
        if (m_window != nullptr) {
            // A client rectangle starts at (0, 0), so right and bottom are its width and height: a
            // 100 by 60 widget in a 400 by 300 parent goes to (150, 120).
            SetWindowPos(m_window, nullptr, (parent.right - size.width()) / 2, (parent.bottom - size.height()) / 2, 0,
                         0, SWP_NOSIZE | SWP_NOZORDER);
        }
    }
    show();
}

void QWinWidget::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    if (m_window == nullptr || m_syncing) return;
    m_syncing = true;
    SetWindowPos(m_window, nullptr, 0, 0, event->size().width(), event->size().height(),
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    m_syncing = false;
}

void QWinWidget::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (m_window == nullptr || m_syncing) return;
    m_syncing = true;
    // The native window takes the size the widget shows with.
    SetWindowPos(m_window, nullptr, 0, 0, width(), height(), SWP_NOMOVE | SWP_NOZORDER | SWP_SHOWWINDOW);
    m_syncing = false;
}

void QWinWidget::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    if (m_window == nullptr || m_syncing) return;
    m_syncing = true;
    ShowWindow(m_window, SW_HIDE);
    m_syncing = false;
}

void QWinWidget::NativeResized(int width, int height)
{
    if (m_syncing) return;
    m_syncing = true;
    resize(width, height);
    m_syncing = false;
}

LRESULT QWinWidget::WindowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    auto* widget = reinterpret_cast<QWinWidget*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (widget == nullptr) return DefWindowProcW(window, message, wParam, lParam);
    switch (message) {
    case WM_SIZE:
        // WM_SIZE packs the width low and the height high: 0x00C80140 is 320 by 200.
        widget->NativeResized(LOWORD(static_cast<DWORD>(lParam)), HIWORD(static_cast<DWORD>(lParam)));
        return 0;
    case WM_SHOWWINDOW:
        if (!widget->m_syncing) {
            widget->m_syncing = true;
            widget->setVisible(wParam != 0);
            widget->m_syncing = false;
        }
        return 0;
    // The host may destroy the window before the widget goes; with m_window null, the event
    // handlers and the destructor no longer use the handle.
    case WM_DESTROY: widget->m_window = nullptr; return 0;
    default: return DefWindowProcW(window, message, wParam, lParam);
    }
}
