#pragma once

// What the phone tests over real sockets share: waiting on the program's events, and the
// program's side (a contest on the real clock with phone buzzers on, and a question).
#include "app/mainscreen.h"
#include "app/phonebuzzers.h"
#include "common/seams_qt.h"
#include "phone/server.h"
#include "show/question.h"
#include "stage/contest.h"
#include "tests/support/fakes.h"
#include "tests/support/wait.h"

#include <QTcpServer>
#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace phonetest
{

constexpr int kWaitMs = 30000;

// Runs the program's events until `done`, at most kWaitMs.
inline bool waitFor(const std::function<bool()> &done)
{
    return waitUntil(done, kWaitMs);
}

#define WAIT_TRUE(cond) ASSERT_TRUE(waitFor([&] { return bool(cond); })) << #cond
#define WAIT_EQ(a, b) ASSERT_TRUE(waitFor([&] { return (a) == (b); })) << #a " never became " #b

inline quint16 freePort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

// The program's side: a contest on the real clock with phone buzzers on, and a question.
struct Program {
    explicit Program(const PhoneServer::Limits &limits = {})
    {
        contest = std::make_unique<Contest>(
            install.root(),
            Contest::Seams{install.prompter, clock, install.random, install.shell, install.wave});
        phones = &PhoneBuzzers::of(*contest);
        phones->server().setLimits(limits);
        // The probed port is free only until the probe closes it: on a busy machine another
        // program's connection may take it first, so a few ports are tried.
        const qsizetype said = install.prompter.messages.size();
        for (int attempt = 0; attempt < 8 && !started; ++attempt) {
            port = freePort();
            started = phones->start(port, QStringLiteral("1234"));
        }
        if (started)
            install.prompter.messages.resize(said); // what a taken port said
        question = std::make_unique<OpenQuestion>(contest->clock(), contest->cues(),
                                                  contest->state(), contest->show().settings());
        question->setQuestionText(QStringLiteral("题"));
        question->laidOut();
        contest->show().setOpenQuestion(question.get());
    }
    ~Program() { contest->show().setOpenQuestion(nullptr); }
    QUrl ws() const { return QUrl(QStringLiteral("ws://127.0.0.1:%1/ws").arg(port)); }
    QUrl http(const QString &path) const
    {
        return QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(port).arg(path));
    }
    // The buzz-in armed and open at once (the count's moments moved back).
    void open()
    {
        question->armBuzzIn();
        contest->state().buzzSequenceStart -= 3.0;
        for (int i = 0; i < 4; ++i)
            question->buzzTick();
    }

    TestInstall install;
    SteadyClock clock;
    std::unique_ptr<Contest> contest;
    PhoneBuzzers *phones = nullptr;
    quint16 port = 0;
    bool started = false;
    std::unique_ptr<OpenQuestion> question;
};

inline QByteArray joinMessage(int station)
{
    return R"({"type":"join","code":"1234","station":)" + QByteArray::number(station) + "}";
}

} // namespace phonetest
