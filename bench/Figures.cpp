/*
 * Prints the collected figures as one table and counts the misses, taking each verdict from
 * Figure::Met, which also fails a figure that was not measured.
 */
#include "Figures.h"

#include <cstdio>

size_t CFigureTable::Print() const
{
    size_t missed = 0;
    std::wprintf(L"\n%-62ls %14ls %16ls  %ls\n", L"figure (log off)", L"measured", L"limit", L"");
    for (const Figure& f : m_vecFigures) {
        const bool met = f.Met();
        missed += met ? 0 : 1;
        wchar_t value[32] = L"not measured";
        // _TRUNCATE cuts a long unit to fit the buffer, where the call would otherwise end in the
        // invalid-parameter handler.
        if (f.bMeasured)
            _snwprintf_s(value, _countof(value), _TRUNCATE, L"%.4g %ls", f.dValue, f.wstrUnit.c_str());
        wchar_t limit[32] = {};
        _snwprintf_s(limit, _countof(limit), _TRUNCATE, L"%ls %.4g", f.bound == Bound::AtMost ? L"<=" : L">=",
                     f.dLimit);
        std::wprintf(L"%-62ls %14ls %16ls  %ls   %ls\n", f.wstrName.c_str(), value, limit, met ? L"ok" : L"MISS",
                     f.wstrBasis.c_str());
    }
    return missed;
}
