#pragma once

#include <QObject>
#include <QString>

#include <array>
#include <optional>

class InstallDir;

// How the buzz-in treats a press before it opens (during ③②①).
enum class EarlyPressRule {
    EndsBuzzIn, // a foul that ends the buzz-in for every station (the classic rule)
    Lockout,    // that station alone is locked out for a quarter of a second
    Excluded,   // that station may not answer this question; the others go on
};

// A game pad's button as the pad layer names it.
struct PadButton {
    QString pad;
    int button = -1;
    bool operator==(const PadButton &) const = default;
};

// Which buzzer is which station, and the buzz-in's fairness rules. Each of the twelve
// stations has a key of the keyboard (F1 to F12 unless the host taught it another) and
// may have one game-pad button as well; either one is that station's buzzer. Kept in
// data/buzzers.txt, which exists only once the host has changed something.
//
// A key is a Qt key code: the same digit of the main keyboard and of the keypad are one
// key, and a letter is its key whatever the shift state.
class BuzzerSetup : public QObject
{
    Q_OBJECT
public:
    static constexpr int kStations = 12;

    explicit BuzzerSetup(InstallDir &dir, QObject *parent = nullptr);

    // The defaults, then whatever data/buzzers.txt says. A line that makes no sense is
    // skipped; a key or button claimed twice stays with the first station.
    void load();
    // Writes data/buzzers.txt (atomically); false when it cannot be written.
    bool save() const;
    // The file's text for the current setup (also what save() writes).
    QString fileText() const;
    // Reads a file's text over the defaults (what load() does with the file).
    void readText(const QString &text);

    // 0 when the key is no station's buzzer.
    int stationForKey(int qtKey) const;
    int stationForPad(const QString &pad, int button) const;
    int key(int station) const;
    std::optional<PadButton> padButton(int station) const;
    bool anyPadButton() const;

    // What became of teaching a station a buzzer.
    struct Learned {
        bool ok = false;
        bool reserved = false; // a key the program keeps for the host (K, Esc, +, ...)
        int takenBy = 0;       // the station already on that key or button
    };
    Learned learnKey(int station, int qtKey);
    Learned learnPadButton(int station, const PadButton &button);
    void forgetPadButton(int station);
    // Every station back on F1 to F12, no game-pad buttons.
    void resetToDefaults();

    EarlyPressRule earlyPress() const { return m_early; }
    void setEarlyPress(EarlyPressRule rule);
    // After an answer, the host may open the buzz-in again for the stations that have not
    // answered yet.
    bool reopenWithout() const { return m_reopen; }
    void setReopenWithout(bool on);
    // Phones: the most a press is credited for its phone's network, in milliseconds (0:
    // none; a phone's press then counts when it arrived).
    static constexpr int kDefaultPhoneCreditMs = 60;
    static constexpr int kMaxPhoneCreditMs = 250;
    int phoneCreditMs() const { return m_phoneCredit; }
    void setPhoneCreditMs(int ms);

    // Keys the host needs for the show and no buzzer may take: K (lot drawing), B and H
    // (the audience's screen black or held, with the console on), Esc,
    // Tab, Space, Enter, the score keys + = -, and the modifier keys alone.
    static bool reservedKey(int qtKey);
    // "F3", "A", "7", or the key's code ("0x1000061") for a key with no short name.
    static QString keyName(int qtKey);
    // The key a name stands for; 0 for no key.
    static int keyFromName(const QString &name);

signals:
    void changed();

private:
    InstallDir &m_dir;
    std::array<int, kStations> m_keys{};
    std::array<std::optional<PadButton>, kStations> m_pads{};
    EarlyPressRule m_early = EarlyPressRule::EndsBuzzIn;
    bool m_reopen = false;
    int m_phoneCredit = kDefaultPhoneCreditMs;
};
