/*
 * Polls the application's top-level windows from a timer, which keeps firing inside a modal box's
 * own event loop, so a test blocked in that box still gets it answered.
 */
#include "tests/ui_proppages/message_box_answers.h"

#include <QAbstractButton>
#include <QApplication>

namespace j82test {

MessageBoxAnswers::MessageBoxAnswers(QMessageBox::StandardButton answer) : m_answer(answer)
{
    m_timer.setInterval(5);
    connect(&m_timer, &QTimer::timeout, this, &MessageBoxAnswers::Poll);
    m_timer.start();
}

std::vector<QString> MessageBoxAnswers::Texts() const
{
    std::vector<QString> texts;
    for (const Box& box : m_boxes) texts.push_back(box.text);
    return texts;
}

void MessageBoxAnswers::Poll()
{
    for (QWidget* window : QApplication::topLevelWidgets()) {
        auto* box = qobject_cast<QMessageBox*>(window);
        if (box == nullptr || !box->isVisible()) continue;
        m_boxes.push_back({box->windowTitle(), box->text(), box->icon()});
        // Runs before the click, while the box is still open.
        if (m_inspect) m_inspect(*box);
        if (QAbstractButton* button = box->button(m_answer)) {
            button->click();
        } else {
            // Without the wanted button, rejecting still ends the modal loop.
            box->reject();
        }
    }
}

}  // namespace j82test
