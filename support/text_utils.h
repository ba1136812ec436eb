// The text toolkit in one include: every family of operations on
// zero-terminated text beside the bounded core of text_core.h.
#ifndef VANTSNMP_SUPPORT_TEXT_UTILS_H
#define VANTSNMP_SUPPORT_TEXT_UTILS_H

#include "support/multibyte.h"
#include "support/text_copy.h"
#include "support/text_core.h"
#include "support/text_hex.h"
#include "support/text_lines.h"
#include "support/text_list.h"
#include "support/text_names.h"
#include "support/text_number.h"
#include "support/text_search.h"

#endif  // VANTSNMP_SUPPORT_TEXT_UTILS_H
