#pragma once

#include <string>
#include <string_view>

namespace korvel::terminal {

// Watches the keystrokes of a session for "~." typed at the start of a
// line, the way ssh does, so a user can always leave even when the remote
// side has stopped listening. The state carries over from one read to the
// next: a "~" that ends one read and a "." that begins the next still count.
class EscapeDetector {
public:
    struct Outcome {
        bool disconnect = false;  // the read completes the escape: send nothing of it
        std::string send;         // otherwise, what goes to the server now
    };

    // Feeds one read. A "~" at the start of a line that ends the read is
    // held back until the next byte shows what it is: a "." leaves and the
    // "~" is never sent; any other byte goes out with the held "~" in front,
    // so the remote side never sees half an escape. The bytes after the "."
    // are not looked at.
    Outcome feed(std::string_view bytes);

    // The held "~", once the input has ended and no byte will follow it.
    std::string release();

private:
    enum class State { InsideLine, LineStart, TildeAtLineStart };
    // A session begins at the start of a line, so "~." as the very first
    // input leaves at once.
    State state_ = State::LineStart;
    bool held_ = false;
};

}  // namespace korvel::terminal
