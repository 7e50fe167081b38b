// The now-playing file: the current song with its tags, or the statement that nothing plays.
// One call is one try at writing it; NowPlayingSchedule decides when each try runs. Both writers
// run on the user-interface thread.
#pragma once

#include <optional>

#include "files/SaveResult.h"

// The two forms of the now-playing file.
enum class NowPlayingForm { Playing, NotPlaying };

// One try at writing form; the last try writes a busy file in place. Shows nothing. Nothing when
// the playing form's song cannot be read: then nothing was written.
[[nodiscard]] std::optional<SaveResult> WriteNowPlayingForm(NowPlayingForm form, bool lastTry);
// "Failed to open file", with no owner window: what the user sees when a try at the playing form
// cannot open the file. Its message loop may run the plug-in's shutdown, which closes it.
void ShowNowPlayingCannotOpen();
