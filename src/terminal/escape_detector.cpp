#include "terminal/escape_detector.hpp"

namespace korvel::terminal {

EscapeDetector::Outcome EscapeDetector::feed(std::string_view bytes) {
    for (const char byte : bytes) {
        const bool newline = byte == '\r' || byte == '\n';
        switch (state_) {
            case State::LineStart:
                state_ = newline ? State::LineStart : byte == '~' ? State::TildeAtLineStart : State::InsideLine;
                break;
            case State::TildeAtLineStart:
                if (byte == '.') return {true, {}};
                // A second "~" does not re-arm: "~~." is sent as typed.
                state_ = newline ? State::LineStart : State::InsideLine;
                break;
            case State::InsideLine:
                state_ = newline ? State::LineStart : State::InsideLine;
                break;
        }
    }
    Outcome outcome;
    if (held_) outcome.send = "~";
    outcome.send.append(bytes);
    // Still after a "~" at the start of a line: that "~" is this read's last
    // byte (or the one held from before, when the read was empty).
    held_ = state_ == State::TildeAtLineStart;
    if (held_) outcome.send.pop_back();
    return outcome;
}

std::string EscapeDetector::release() {
    if (!held_) return {};
    held_ = false;
    state_ = State::InsideLine;
    return "~";
}

}  // namespace korvel::terminal
