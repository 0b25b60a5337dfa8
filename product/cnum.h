// Numbers in every text of the plug-in (host texts, the state, the editor's panel and status
// line) use a point as the decimal separator, whatever locale the host process has set.
#pragma once

#include <locale.h>

// For its lifetime the calling thread formats and parses numbers in the "C" locale.
struct CNumeric {
    locale_t saved = (locale_t)0;

    CNumeric() {
        if (locale_t c = cLocale()) saved = uselocale(c);
    }
    ~CNumeric() {
        if (saved) uselocale(saved);
    }
    CNumeric(const CNumeric&) = delete;
    CNumeric& operator=(const CNumeric&) = delete;

    // Made once per process and kept: every guard of every thread shares it.
    static locale_t cLocale() {
        static const locale_t c = newlocale(LC_NUMERIC_MASK, "C", (locale_t)0);
        return c;
    }
};
