#pragma once

#include <QWidget>

class Contest;

// The lot-drawing window ("Form5", "抽签").
class LotDrawScreen : public QWidget {
    Q_OBJECT
public:
    explicit LotDrawScreen(Contest &contest, QWidget *parent = nullptr);

private:
    Contest &m_contest;
};
