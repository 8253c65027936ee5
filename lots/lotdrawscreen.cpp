#include "lots/lotdrawscreen.h"

LotDrawScreen::LotDrawScreen(Contest &contest, QWidget *parent)
    : QWidget(parent, Qt::Window), m_contest(contest)
{
    setObjectName(QStringLiteral("Form5"));
    setWindowTitle(QStringLiteral("抽签"));
    resize(640, 420);
}
