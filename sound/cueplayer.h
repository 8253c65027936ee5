#pragma once

#include "show/cueplayer.h"

class QAction;
class QMenu;

// Shows the mute switch as the caption of the menu item and keeps the two together: the
// item's caption is the switch. A caption restored before the item existed is carried
// over to it; otherwise the item's caption becomes the switch.
void bindMuteAction(CuePlayer &cues, QAction *action);

// Fills the sound-effect submenu ("即时音效") with its items, names and shortcuts; each
// item plays its cue (once or looped) through `cues`.
void buildSoundEffectMenu(QMenu *menu, CuePlayer &cues);
