#include "tests/support/fakes.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

bool ScriptedPrompter::question(QWidget *parent, const QString &text)
{
    questions.append(text);
    parents.append(dialogParentFor(parent));
    if (answers.empty())
        return true;
    const bool a = answers.front();
    answers.pop_front();
    return a;
}

QString ScriptedPrompter::openFile(QWidget *, const QString &, const QString &,
                                   const QString &filter)
{
    fileFilters.append(filter);
    if (files.empty())
        return QString();
    QString f = files.front();
    files.pop_front();
    return f;
}

std::optional<Prompter::FontChoice> ScriptedPrompter::chooseFont(QWidget *,
                                                                 const FontChoice &initial,
                                                                 bool, bool)
{
    lastFontInitial = initial;
    if (fonts.empty())
        return std::nullopt;
    auto f = fonts.front();
    fonts.pop_front();
    return f;
}

double SeededRandom::next()
{
    // xorshift64*: deterministic across platforms.
    m_state ^= m_state >> 12;
    m_state ^= m_state << 25;
    m_state ^= m_state >> 27;
    const std::uint64_t r = m_state * 2685821657736338717ULL;
    return static_cast<double>(r >> 11) / static_cast<double>(1ULL << 53);
}

void RecordingWavePlayer::play(const QString &path, bool looped)
{
    calls.push_back({QFileInfo(path).fileName(), looped});
}

QStringList RecordingWavePlayer::played() const
{
    QStringList out;
    for (const auto &c : calls)
        out.append(c.file);
    return out;
}

TestInstall::TestInstall()
{
    QDir root(m_dir.path());
    for (const char16_t *sub : {u"data", u"image", u"sound", u"文字题", u"图片题", u"音视频题", u"自定义题"})
        root.mkpath(QString::fromUtf16(sub));
}

void TestInstall::writeFile(const QString &rel, const QByteArray &bytes) const
{
    QFile f(path(rel));
    QDir().mkpath(QFileInfo(f).absolutePath());
    if (f.open(QIODevice::WriteOnly))
        f.write(bytes);
}

QByteArray TestInstall::readFile(const QString &rel) const
{
    QFile f(path(rel));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

bool TestInstall::exists(const QString &rel) const { return QFileInfo::exists(path(rel)); }

Contest &TestInstall::contest()
{
    return m_contest ? *m_contest : restartContest();
}

Contest &TestInstall::restartContest()
{
    m_contest.reset();
    m_contest = std::make_unique<Contest>(root(), Contest::Seams{prompter, clock, random, shell, wave});
    return *m_contest;
}
