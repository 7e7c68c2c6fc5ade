#include "terminal/escape_detector.hpp"

namespace korvel::terminal {

bool EscapeDetector::feed(std::string_view bytes) {
    for (const char byte : bytes) {
        const bool newline = byte == '\r' || byte == '\n';
        switch (state_) {
            case State::LineStart:
                state_ = newline ? State::LineStart : byte == '~' ? State::TildeAtLineStart : State::InsideLine;
                break;
            case State::TildeAtLineStart:
                if (byte == '.') return true;
                // A second "~" does not re-arm: "~~." is sent as typed.
                state_ = newline ? State::LineStart : State::InsideLine;
                break;
            case State::InsideLine:
                state_ = newline ? State::LineStart : State::InsideLine;
                break;
        }
    }
    return false;
}

}  // namespace korvel::terminal
