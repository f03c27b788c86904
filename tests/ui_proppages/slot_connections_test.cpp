// Slots connected by name: a slot declared with the signal's argument and
// again without it runs once a click, as does one with a default argument.
#include <QApplication>
#include <QPushButton>

#include "tests/ui_proppages/ui_fixture.h"
#include "ui/proppages/slot_connections.h"

namespace j82test {

class TwiceDeclared : public QWidget {
    Q_OBJECT
public:
    TwiceDeclared()
    {
        m_first->setObjectName(QStringLiteral("m_btnFirst"));
        m_second->setObjectName(QStringLiteral("m_btn_Second"));
        m_second->setCheckable(true);
    }
    QPushButton* m_first = new QPushButton(this);
    QPushButton* m_second = new QPushButton(this);
    int firstRuns = 0;
    int secondRuns = 0;
    bool lastChecked = false;

public slots:
    void on_m_btnFirst_clicked(bool) { ++firstRuns; }
    void on_m_btnFirst_clicked() { ++firstRuns; }
    void on_m_btn_Second_clicked(bool checked = false)
    {
        ++secondRuns;
        lastChecked = checked;
    }
};

namespace {

TEST(SlotConnections, EverySlotNameRunsOnceAClick)
{
    UseOffscreenQt();
    int argc = 1;
    char name[] = "tests";
    char* argv[] = {name, nullptr};
    QApplication app(argc, argv);
    {
        // What Qt's own connection by name does with the two declarations.
        TwiceDeclared page;
        QMetaObject::connectSlotsByName(&page);
        page.m_first->click();
        EXPECT_EQ(page.firstRuns, 2);
    }
    TwiceDeclared page;
    ConnectSlotsByNameOnce(&page);
    page.m_first->click();
    EXPECT_EQ(page.firstRuns, 1);
    page.m_second->click();
    EXPECT_EQ(page.secondRuns, 1);
    EXPECT_TRUE(page.lastChecked);  // the argument reaches the slot
}

}  // namespace
}  // namespace j82test

#include "slot_connections_test.moc"
