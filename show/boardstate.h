#pragma once

#include <QObject>
#include <QString>

#include <array>

// The text board's tiles as the show knows them: each tile's caption (its number, or "×"
// once it was used or has no question behind it) and whether the random pick has it lit.
// Tiles are numbered from 1 as on the board; a tile never given a caption shows the
// design caption "1". The main screen draws the tiles from here.
class BoardState : public QObject
{
    Q_OBJECT
public:
    static constexpr int Size = 406; // tiles 1 to 405, and the design tile 0
    static const QString &usedCaption();

    explicit BoardState(QObject *parent = nullptr);

    QString caption(int n) const;
    bool isUsed(int n) const { return caption(n) == usedCaption(); }
    bool isLit(int n) const;

    void setCaption(int n, const QString &caption);
    void markUsed(int n) { setCaption(n, usedCaption()); }
    void setLit(int n, bool lit);

    // The captions of tiles 1 to `count`, as the bank's marker keeps them.
    QStringList captions(int count) const;

signals:
    void captionChanged(int n, const QString &caption);
    void litChanged(int n, bool lit);

private:
    static bool valid(int n) { return n >= 0 && n < Size; }

    std::array<QString, Size> m_captions;
    std::array<bool, Size> m_lit{};
};
