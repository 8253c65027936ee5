#include "show/boardstate.h"

#include <QStringList>

const QString &BoardState::usedCaption()
{
    static const QString used = QStringLiteral("×");
    return used;
}

BoardState::BoardState(QObject *parent) : QObject(parent)
{
    m_captions.fill(QStringLiteral("1"));
}

QString BoardState::caption(int n) const
{
    return valid(n) ? m_captions[size_t(n)] : QString();
}

bool BoardState::isLit(int n) const
{
    return valid(n) && m_lit[size_t(n)];
}

void BoardState::setCaption(int n, const QString &caption)
{
    if (!valid(n) || m_captions[size_t(n)] == caption)
        return;
    m_captions[size_t(n)] = caption;
    emit captionChanged(n, caption);
}

void BoardState::setLit(int n, bool lit)
{
    if (!valid(n) || m_lit[size_t(n)] == lit)
        return;
    m_lit[size_t(n)] = lit;
    emit litChanged(n, lit);
}

QStringList BoardState::captions(int count) const
{
    QStringList out;
    out.reserve(count);
    for (int i = 1; i <= count; ++i)
        out.append(caption(i));
    return out;
}
