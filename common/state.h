#pragma once

#include <QString>

// Program-wide state values shared by the screens. The flags keep the values the
// data files and handlers have always used.
enum class SettingsLoading { NotYet = 0, Loading = 5, Loaded = 10 };
enum class TileClickBusy { Idle = 0, Busy = 5, Free = 10 };
enum class PickState { Idle = 0, Running = 50, Done = 10 };
enum class CountdownWarnArmed { Unset = 0, Armed = 1, Fired = 5 };

struct ContestState {
    int openTileNumber = 0;
    QString answerText;
    CountdownWarnArmed countdownWarnArmed = CountdownWarnArmed::Unset;
    double countdownStart = 0;
    double buzzSequenceStart = 0;
    PickState pickState = PickState::Idle;
    int pickTicks = 0;
    int pickedTile = 0;
    TileClickBusy tileClickBusy = TileClickBusy::Idle;
    SettingsLoading settingsLoading = SettingsLoading::NotYet;
    // Clock time at which the host last closed a question page (never: far in the past).
    double pageClosedAt = -1e9;
};
