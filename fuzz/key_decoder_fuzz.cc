// Feeds arbitrary terminal bytes to the key decoder in chunks at advancing
// times (both from the input), and checks that every key comes out as a
// known code and that nothing is left undecided once time has passed.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "screen/key_codes.h"
#include "screen/key_decoder.h"

namespace tidylist {
namespace {

void TakeAll(KeyDecoder& decoder) {
  int guard = 0;
  while (decoder.HasKey()) {
    const int key = decoder.TakeKey();
    if (key < 0 || key > 0x1000) std::abort();
    if (++guard > 1 << 20) std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  (void)DecodeKey(bytes);

  KeyDecoder decoder;
  std::int64_t now = 1000;
  std::size_t at = 0;
  while (at < bytes.size()) {
    // One control byte: the chunk length (1-8) and the pause before it.
    const auto control = static_cast<std::uint8_t>(bytes[at++]);
    const std::size_t length = (control & 7) + 1;
    now += (control >> 3) * 10;
    decoder.Tick(now);
    TakeAll(decoder);
    decoder.Feed(bytes.substr(at, length), now);
    TakeAll(decoder);
    const int wait = decoder.MillisecondsToDecide(now);
    if (wait > KeyDecoder::kEscTimeoutMs) std::abort();
    at += std::min(length, bytes.size() - at);
  }
  decoder.Tick(now + KeyDecoder::kEscTimeoutMs + 1);
  TakeAll(decoder);
  if (decoder.MillisecondsToDecide(now + KeyDecoder::kEscTimeoutMs + 1) != -1) std::abort();
  return 0;
}

}  // namespace tidylist
