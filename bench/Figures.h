#pragma once
// The figures the bench measures, each with its limit, printed as one table.
#include <string>
#include <vector>

enum class Bound { AtMost, AtLeast };

struct Figure {
    std::wstring wstrName;
    std::wstring wstrUnit;
    double dValue = 0;
    double dLimit = 0;
    Bound bound = Bound::AtMost;
    std::wstring wstrBasis;  // how the limit was formed
    bool bMeasured = false;

    bool Met() const { return bMeasured && (bound == Bound::AtMost ? dValue <= dLimit : dValue >= dLimit); }
};

class CFigureTable {
public:
    void Add(Figure figure) { m_vecFigures.push_back(std::move(figure)); }
    // One line per figure; the number of figures missed (an unmeasured one counts).
    size_t Print() const;

private:
    std::vector<Figure> m_vecFigures;
};
