// Comma-separated lists held in one text: items separated by single commas,
// blanks part of the items, the empty text the empty list.
#ifndef VANTSNMP_SUPPORT_TEXT_LIST_H
#define VANTSNMP_SUPPORT_TEXT_LIST_H

#include <cstdint>

namespace vsnmp {

// Appends item, after a comma unless the list is empty. An item already
// present is added again. 1 when added; 0 with the list unchanged when list
// or item is null, capacity is 0, or the item and its comma do not fit
// whole (a cut item would be a different item).
int32_t StrListAdd(char* list, uint32_t capacity, const char* item);

// Removes the first item equal to item as a whole item, with one separator:
// removing "y" from "x,y,z" gives "x,z", "x" gives "y,z", "z" gives "x,y",
// and "x" from "x" the empty list. 1 when removed and also when no item
// matches (list unchanged, so "y" leaves "xy,z" alone); 0 with the list
// unchanged when list or item is null, capacity is 0, or the list is not
// terminated within capacity.
int32_t StrListRemove(char* list, uint32_t capacity, const char* item);

// Next non-empty item: StrMbToken(list, ","), the comma after the item
// overwritten by a terminator. Pass the list first, then null to go on.
// The result is also stored in *tokenOut unless tokenOut is null. The
// position is the calling thread's tokenising position (see StrMbToken).
char* StrListNext(char* list, char** tokenOut);

}  // namespace vsnmp

#endif  // VANTSNMP_SUPPORT_TEXT_LIST_H
