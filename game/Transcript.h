// The console game's picture: its window shows the last lines of its transcript (every line the
// game printed: commands, results and the callbacks it received), newest at the bottom.
#pragma once

#include <memory>
#include <string_view>

namespace talvor {
class View;
}

namespace game {

// Any thread: adds a line to the transcript shown on screen (in print order).
void transcriptAppend(std::string_view line);
// Main thread: shows the transcript in a text view filling `view`, with the lines so far.
void showTranscriptIn(const std::shared_ptr<talvor::View>& view);

}  // namespace game
