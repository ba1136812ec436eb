#include "support/text_list.h"

#include <cstring>

#include "support/multibyte.h"
#include "support/text_core.h"

namespace vsnmp {

int32_t StrListAdd(char* list, uint32_t capacity, const char* item) {
  if (list == nullptr || item == nullptr || capacity == 0) return 0;
  const size_t used = strnlen(list, capacity);
  const size_t comma = used == 0 ? 0 : 1;
  if (used + comma + std::strlen(item) + 1 > capacity) return 0;
  if (comma != 0) StrAppend(list, ",", capacity);
  StrAppend(list, item, capacity);
  return 1;
}

int32_t StrListRemove(char* list, uint32_t capacity, const char* item) {
  if (list == nullptr || item == nullptr || capacity == 0) return 0;
  const size_t length = strnlen(list, capacity);
  if (length == capacity) return 0;
  // The empty text holds no items, not one empty item.
  if (length == 0) return 1;
  const size_t itemLength = std::strlen(item);
  char* const end = list + length;
  for (char* start = list;;) {
    char* stop = StrMbChar(start, ',');
    if (stop == nullptr) stop = end;
    if (static_cast<size_t>(stop - start) == itemLength &&
        std::memcmp(start, item, itemLength) == 0) {
      // The item goes with the separator behind it when it is the first,
      // and with the one in front of it otherwise.
      char* from = start == list ? start : start - 1;
      char* to = (start == list && stop != end) ? stop + 1 : stop;
      std::memmove(from, to, static_cast<size_t>(end - to) + 1);
      return 1;
    }
    if (stop == end) return 1;
    start = stop + 1;
  }
}

char* StrListNext(char* list, char** tokenOut) {
  char* token = StrMbToken(list, ",");
  if (tokenOut != nullptr) *tokenOut = token;
  return token;
}

}  // namespace vsnmp
