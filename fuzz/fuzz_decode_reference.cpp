// SnmpDecode against the reference decoder (the general walk it replaced) on
// any bytes: the same result and the same record, every byte of it. The
// first input byte chooses the flags (low five bits) and the way in (top
// three): depth 1 mostly, now and then depth 0, 7 or a nested depth with a
// binding open, as a direct caller might call. The rest is the message.
#include <cstdint>
#include <cstring>
#include <memory>

#include "frame/vantsnmp.h"
#include "tests/codec/reference_decoder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const uint32_t flags = data[0] & 0x1F;
  const uint32_t way = data[0] >> 5;
  const uint16_t depth = way < 5 ? 1 : way == 5 ? 0 : way == 6 ? 3 : 7;
  const size_t length = size - 1 > 0xFFFF ? 0xFFFF : size - 1;
  // An exactly-sized copy, so a read one past the end is caught.
  std::unique_ptr<uint8_t[]> message(new uint8_t[length == 0 ? 1 : length]);
  if (length) std::memcpy(message.get(), data + 1, length);
  const uint8_t* bytes = length ? message.get() : nullptr;

  std::unique_ptr<SnmpPdu> want(new SnmpPdu);
  std::unique_ptr<SnmpPdu> got(new SnmpPdu);
  for (SnmpPdu* r : {want.get(), got.get()}) {
    std::memset(r, depth == 1 ? 0xC5 : 0, sizeof *r);
    if (depth != 1) r->varBindCount = 1;
  }
  const int32_t expected = reference::ReferenceDecode(bytes, static_cast<uint16_t>(length),
                                                      want.get(), depth, flags);
  const int32_t status =
      SnmpDecode(bytes, static_cast<uint16_t>(length), got.get(), depth, flags);
  if (status != expected || std::memcmp(want.get(), got.get(), sizeof(SnmpPdu)) != 0) {
    __builtin_trap();
  }
  return 0;
}
