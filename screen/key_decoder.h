// Turns the bytes a terminal sends into the program's key codes
// (screen/key_codes.h). Pure: bytes and the time they came in, keys out,
// so it is tested without a terminal.
//
// Understood: plain characters (UTF-8 turned into code-page bytes), control
// bytes (Ctrl and a letter, Tab, Enter, Backspace), Esc and Alt as an Esc
// prefix, and the escape sequences of xterm, the Linux console, rxvt and
// tmux (CSI and SS3 forms with modifier parameters, xterm's
// modifyOtherKeys "CSI 27;m;k~" and the "CSI k;m u" form). A lone Esc is
// told from the start of a sequence by time: an Esc with nothing after it
// for kEscTimeoutMs is the Esc key.
//
// Keys without an encoding that every terminal sends have alternatives:
// Ctrl-Enter is also F10 and Ctrl-W; Ctrl-Esc is also F12 and Ctrl-Q
// (doc/key-map.md).
#ifndef TIDYLIST_SCREEN_KEY_DECODER_H_
#define TIDYLIST_SCREEN_KEY_DECODER_H_

#include <cstdint>
#include <deque>
#include <string>
#include <string_view>

namespace tidylist {

class KeyDecoder {
 public:
  /// How long an Esc waits for the rest of a sequence.
  static constexpr int kEscTimeoutMs = 100;

  /// Takes `bytes` received at `now_ms` (any steady millisecond count).
  void Feed(std::string_view bytes, std::int64_t now_ms);
  /// Lets time pass: an Esc (or an unfinished sequence) older than the
  /// timeout is decoded as it stands.
  void Tick(std::int64_t now_ms);
  /// Milliseconds until Tick can decide an unfinished sequence; -1 when
  /// nothing is unfinished.
  int MillisecondsToDecide(std::int64_t now_ms) const;

  bool HasKey() const { return !keys_.empty(); }
  /// The oldest decoded key (kKeyNone when there is none).
  int TakeKey();

 private:
  // Decodes from the start of pending_; the number of bytes used, 0 when
  // more bytes are needed. `final` forbids waiting.
  std::size_t DecodeOne(bool final);
  void Drain(bool final);

  std::string pending_;
  std::int64_t pending_since_ = 0;
  std::deque<int> keys_;
};

/// The decoder's view of one key: the code for a whole byte string (for
/// tests and tools); kKeyNone when it holds no complete key.
int DecodeKey(std::string_view bytes);

}  // namespace tidylist

#endif  // TIDYLIST_SCREEN_KEY_DECODER_H_
