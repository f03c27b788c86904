/*
 * Hands each event to QWidget first and then reports it by signal, with showing and hiding also
 * sent through viewChanged.
 */
#include "ui/proppages/qh_panel.h"

void QHPanel::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    emit shown();
    emit viewChanged(true);
}

void QHPanel::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    emit hidden();
    emit viewChanged(false);
}

void QHPanel::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    emit resized();
}
