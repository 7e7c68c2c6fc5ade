#pragma once

#include <string_view>

namespace korvel::terminal {

// Watches the keystrokes of a session for "~." typed at the start of a
// line, the way ssh does, so a user can always leave even when the remote
// side has stopped listening. The state carries over from one read to the
// next: a "~" that ends one read and a "." that begins the next still count.
class EscapeDetector {
public:
    // Feeds one read; true when it completes the escape. The bytes after the
    // "." are not looked at.
    bool feed(std::string_view bytes);

private:
    enum class State { InsideLine, LineStart, TildeAtLineStart };
    // A session begins at the start of a line, so "~." as the very first
    // input leaves at once.
    State state_ = State::LineStart;
};

}  // namespace korvel::terminal
