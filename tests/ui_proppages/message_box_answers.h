#pragma once

// Answers the message boxes a page opens while it runs: every box that
// shows is recorded (title, text, icon) and closed with the button given.
#include <QMessageBox>
#include <QObject>
#include <QString>
#include <QTimer>
#include <functional>
#include <ostream>
#include <vector>

namespace j82test {

class MessageBoxAnswers : public QObject {
public:
    explicit MessageBoxAnswers(QMessageBox::StandardButton answer = QMessageBox::Ok);

    struct Box {
        QString title;
        QString text;
        QMessageBox::Icon icon;
    };
    const std::vector<Box>& Boxes() const { return m_boxes; }
    // The texts of the boxes shown, in order.
    std::vector<QString> Texts() const;
    void Clear() { m_boxes.clear(); }
    void SetAnswer(QMessageBox::StandardButton answer) { m_answer = answer; }
    // Called with each box while it shows, before it is answered.
    void SetInspector(std::function<void(QMessageBox&)> inspect) { m_inspect = std::move(inspect); }

private:
    void Poll();

    QMessageBox::StandardButton m_answer;
    std::vector<Box> m_boxes;
    std::function<void(QMessageBox&)> m_inspect;
    QTimer m_timer;
};

}  // namespace j82test

// Qt's texts as text in the tests' messages.
inline void PrintTo(const QString& text, std::ostream* out) { *out << '"' << text.toStdString() << '"'; }
