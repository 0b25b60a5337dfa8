/*
 * Holds this thread's numeric locale at C while a CNumeric lives, then restores the earlier one.
 */
#include "editor/cnum.h"

static locale_t cLocale() {
    static const locale_t c = newlocale(LC_NUMERIC_MASK, "C", (locale_t)0);
    return c;
}

CNumeric::CNumeric() {
    if (locale_t c = cLocale()) saved = uselocale(c);
}

CNumeric::~CNumeric() {
    if (saved) uselocale(saved);
}
