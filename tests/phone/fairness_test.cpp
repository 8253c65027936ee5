// Two phones on networks of different speed (both within the credit bound) press at the
// same true instant, or 20 ms apart, in a simulated venue: every message between a phone and the
// program takes its phone's one-way delay plus a random jitter. The program measures the round
// trips from the phones' sync echoes, holds the presses for the slowest phone's delay, and judges
// them in a real OpenQuestion at the moment they were made.
#include "app/phonebuzzers.h"
#include "common/installdir.h"
#include "phone/presshold.h"
#include "phone/protocol.h"
#include "show/cueplayer.h"
#include "show/question.h"
#include "show/settings.h"
#include "tests/support/fakes.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <limits>
#include <map>
#include <random>
#include <vector>

namespace
{

// The error the buzz-in is judged with, with up to 2 ms of jitter each way.
constexpr double kStatedErrorMs = 3.0;
constexpr double kJitter = 0.002;

class Venue
{
public:
    struct Phone {
        int id = 0;
        int station = 0;
        double delay = 0; // one way, seconds
        bool echoNext = false;
    };

    explicit Venue(unsigned seed, double jitter) : m_rng(seed), m_jitter(jitter)
    {
        m_phones.reserve(8);
        settings.setOn(ShowSettings::Switch::KeyboardBuzzIn, true);
        question.setQuestionText(QStringLiteral("题"));
        question.laidOut();
        // Keys go through the hold as the program's do while phones have stations.
        question.setPressHold([this](int station, double at) { hold(station, at, 0.0); });
    }

    Phone &join(int station, double delay)
    {
        Phone &p = m_phones.emplace_back();
        p.station = station;
        p.delay = delay;
        p.id = protocol.open(QStringLiteral("10.0.0.%1").arg(station), clock.t);
        fromPhone(p,
                  R"({"type":"join","code":"1234","station":)" + QByteArray::number(station) + "}");
        return p;
    }
    // Each phone syncs once a second, echoing each reply at once, as the page does.
    void syncFor(double seconds)
    {
        const double start = clock.t;
        for (double t = 0; t < seconds; t += 1.0)
            for (size_t i = 0; i < m_phones.size(); ++i)
                at(start + t + 0.01 * double(i), [this, i] {
                    m_phones[i].echoNext = true;
                    fromPhone(m_phones[i], R"({"type":"sync","t0":0})");
                });
        runUntil(start + seconds + 1.0);
    }
    // The buzz-in armed now and opened 2.7 s later; returns the moment it opened.
    double armAndOpen()
    {
        question.armBuzzIn();
        const double armed = clock.t;
        for (const double tick : {0.2, 1.2, 2.2, 2.7})
            at(armed + tick, [this] { question.buzzTick(); });
        runUntil(armed + 2.7);
        EXPECT_EQ(question.status(), OpenQuestion::Status::Open);
        return clock.t;
    }
    void pressAt(const Phone &p, double when)
    {
        const int i = int(&p - m_phones.data());
        at(when, [this, i] { fromPhone(m_phones[i], R"({"type":"press"})"); });
    }
    void keyAt(int station, double when)
    {
        at(when, [this, station] { question.press(station); });
    }
    // The moments the presses were judged made, by station, in clock seconds.
    std::map<int, double> made;

    void runUntil(double end)
    {
        for (;;) {
            const double next = m_events.empty() ? std::numeric_limits<double>::infinity()
                                                 : m_events.begin()->first;
            if (const auto due = m_hold.due(); due && *due <= next && *due <= end) {
                clock.t = std::max(clock.t, *due);
                for (const PressHold::Held &h : m_hold.release(clock.t)) {
                    made.emplace(h.station, h.madeAt());
                    question.judge(h.station, h.arrivedAt, h.correction);
                }
                continue;
            }
            if (next > end)
                break;
            clock.t = next;
            const std::function<void()> f = m_events.begin()->second;
            m_events.erase(m_events.begin());
            f();
        }
        clock.t = end;
    }

    QTemporaryDir dir;
    InstallDir install{dir.path()};
    ShowSettings settings{install};
    RecordingWavePlayer wave;
    CuePlayer cues{install, wave};
    ManualClock clock;
    ContestState state;
    OpenQuestion question{clock, cues, state, settings};
    int tokens = 0;
    PhoneProtocol protocol{QStringLiteral("1234"), [this] { return QByteArray::number(++tokens); }};

private:
    void at(double t, std::function<void()> f) { m_events.emplace(t, std::move(f)); }
    double oneWay(const Phone &p)
    {
        return p.delay + std::uniform_real_distribution<double>(0.0, m_jitter)(m_rng);
    }
    void fromPhone(Phone &p, const QByteArray &message)
    {
        const int i = int(&p - m_phones.data());
        at(clock.t + oneWay(p), [this, i, message] {
            const PhoneProtocol::Result r = protocol.receive(m_phones[i].id, message, clock.t);
            if (r.press)
                hold(r.press->station, r.press->arrivedAt, r.press->correction);
            if (!r.reply.isEmpty())
                at(clock.t + oneWay(m_phones[i]),
                   [this, i, reply = r.reply] { toPhone(i, reply); });
        });
    }
    void toPhone(int i, const QByteArray &message)
    {
        Phone &p = m_phones[size_t(i)];
        const QJsonObject o = QJsonDocument::fromJson(message).object();
        if (o.value(QStringLiteral("type")).toString() == QLatin1String("sync") && p.echoNext) {
            p.echoNext = false;
            fromPhone(p, R"({"type":"sync","t0":0,"echo":)" +
                             QByteArray::number(o.value(QStringLiteral("ts")).toDouble(), 'f', 3) +
                             "}");
        }
    }
    void hold(int station, double arrivedAt, double correction)
    {
        m_hold.setWindow(protocol.maxCorrection() + PhoneBuzzers::kSlack);
        m_hold.add(station, arrivedAt, correction);
    }

    std::mt19937 m_rng;
    double m_jitter;
    std::vector<Phone> m_phones; // reserved: events hold indexes
    std::multimap<double, std::function<void()>> m_events;
    PressHold m_hold;
};

int winner(const OpenQuestion &q)
{
    for (const OpenQuestion::Press &p : q.presses())
        if (p.outcome == OpenQuestion::Outcome::Won)
            return p.station;
    return 0;
}

} // namespace

TEST(PhoneFairness, TheEarlierPressWinsWhateverTheNetwork)
{
    struct Case {
        const char *name;
        double fastAt, slowAt; // the true moments the 5 ms and 40 ms phones press, after 0.3 s
        double keyAt;          // a key of station 9 pressed then; < 0: none
        int winner;            // 0: a tie within the stated error
    };
    const std::vector<Case> cases = {
        {"together", 0, 0, -1, 0},
        {"the slow phone 20 ms earlier", 0.020, 0, -1, 2},
        {"the fast phone 20 ms earlier", 0, 0.020, -1, 1},
        {"a key 20 ms after the slow phone", 0.1, 0, 0.020, 2},
        {"a key 20 ms before the slow phone", 0.1, 0.020, 0, 9},
    };
    for (const Case &c : cases) {
        for (const double jitter : {0.0, kJitter}) {
            SCOPED_TRACE(std::string(c.name) + (jitter ? " with jitter" : ""));
            Venue v(7, jitter);
            const Venue::Phone &fast = v.join(1, 0.005);
            const Venue::Phone &slow = v.join(2, 0.040);
            v.syncFor(10);
            const double open = v.armAndOpen();
            v.pressAt(fast, open + 0.3 + c.fastAt);
            v.pressAt(slow, open + 0.3 + c.slowAt);
            if (c.keyAt >= 0)
                v.keyAt(9, open + 0.3 + c.keyAt);
            v.runUntil(open + 1.0);
            ASSERT_EQ(v.question.presses().size(), c.keyAt >= 0 ? 3u : 2u);
            if (c.winner) {
                EXPECT_EQ(winner(v.question), c.winner);
                ASSERT_TRUE(v.question.winnerMargin());
                EXPECT_NEAR(double(*v.question.winnerMargin()), 20.0, kStatedErrorMs + 1);
            } else {
                EXPECT_NEAR(v.made.at(1), v.made.at(2), kStatedErrorMs / 1000.0);
            }
            // The record keeps each phone press's arrival and correction.
            for (const OpenQuestion::Press &p : v.question.presses()) {
                if (p.station == 9) {
                    EXPECT_EQ(p.correctionMs, 0);
                    continue;
                }
                const double delay = p.station == 1 ? 5 : 40;
                EXPECT_NEAR(double(p.correctionMs), delay, 2.0);
                ASSERT_TRUE(p.arrivalMs);
                EXPECT_NEAR(double(*p.arrivalMs - p.msFromOpen), double(p.correctionMs), 1.0);
            }
        }
    }
}

TEST(PhoneFairness, MeasuredErrorOfATie)
{
    // Many venues with different jitter draws: the judged moments of two presses made
    // together differ by no more than the stated error.
    double worst = 0, sum = 0;
    const int runs = 100;
    for (int seed = 1; seed <= runs; ++seed) {
        Venue v(unsigned(seed), kJitter);
        const Venue::Phone &fast = v.join(1, 0.005);
        const Venue::Phone &slow = v.join(2, 0.040);
        v.syncFor(10);
        const double open = v.armAndOpen();
        v.pressAt(fast, open + 0.3);
        v.pressAt(slow, open + 0.3);
        v.runUntil(open + 1.0);
        ASSERT_EQ(v.made.size(), 2u);
        const double error = std::abs(v.made.at(1) - v.made.at(2)) * 1000.0;
        worst = std::max(worst, error);
        sum += error;
    }
    std::printf("phone fairness: 5 ms and 40 ms one way, up to %.0f ms jitter each way: "
                "tie error mean %.2f ms, worst %.2f ms over %d runs (stated %.0f ms)\n",
                kJitter * 1000, sum / runs, worst, runs, kStatedErrorMs);
    EXPECT_LE(worst, kStatedErrorMs);
}

TEST(PhoneFairness, APressIsJudgedAtTheMomentItWasMade)
{
    using Outcome = OpenQuestion::Outcome;
    struct Case {
        const char *name;
        double made;    // seconds from the opening
        double arrived; // seconds from the opening, when judged
        Outcome outcome;
    };
    const std::vector<Case> cases = {
        {"made and arrived after the opening", 0.010, 0.090, Outcome::Won},
        {"made in the count, arrived after the opening", -0.030, 0.050, Outcome::Foul},
        {"made before the buzz-in was armed", -3.000, 0.050, Outcome::Ignored},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Venue v(1, 0);
        const double open = v.armAndOpen();
        v.clock.t = open + c.arrived;
        v.question.judge(4, v.clock.t, c.arrived - c.made);
        ASSERT_EQ(v.question.presses().size(), 1u);
        const OpenQuestion::Press &p = v.question.presses().front();
        EXPECT_EQ(p.outcome, c.outcome);
        EXPECT_EQ(p.msFromOpen, std::llround(c.made * 1000));
        EXPECT_EQ(p.arrivalMs, std::llround(c.arrived * 1000));
    }
}
