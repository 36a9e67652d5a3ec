#include "WildcardMatcher.h"

#include <array>
#include <bit>
#include <cassert>
#include <utility>

// A bit per state. Sets of the usual size live on the caller's stack, so a
// lookup allocates nothing; larger tries take their bits from the heap.
class CWildcardMatcher::StateSet {
public:
    explicit StateSet(size_t stateCount) : m_words((stateCount + 63) / 64)
    {
        if (m_words > m_inline.size()) {
            m_heap.resize(m_words);
            m_bits = m_heap.data();
        } else {
            m_bits = m_inline.data();
        }
        Reset();
    }
    StateSet(const StateSet&) = delete;
    StateSet& operator=(const StateSet&) = delete;

    void Reset() noexcept
    {
        for (size_t w = 0; w < m_words; ++w)
            m_bits[w] = 0;
        m_bEmpty = true;
    }
    bool Empty() const noexcept { return m_bEmpty; }
    // True when the state was not yet in the set.
    bool Insert(uint32_t state) noexcept
    {
        uint64_t& word = m_bits[state / 64];
        const uint64_t bit = uint64_t{1} << (state % 64);
        if (word & bit)
            return false;
        word |= bit;
        m_bEmpty = false;
        return true;
    }
    template <typename F>
    void ForEach(F&& visit) const
    {
        for (size_t w = 0; w < m_words; ++w) {
            for (uint64_t bits = m_bits[w]; bits != 0; bits &= bits - 1)
                visit(static_cast<uint32_t>(w * 64 + static_cast<size_t>(std::countr_zero(bits))));
        }
    }

private:
    size_t m_words;
    std::array<uint64_t, 32> m_inline{};  // 2048 states
    std::vector<uint64_t> m_heap;
    uint64_t* m_bits;
    bool m_bEmpty = true;
};

uint32_t CWildcardMatcher::AddState(bool selfLoop, bool accepting)
{
    m_states.push_back({.bSelfLoop = selfLoop, .bAccepting = accepting});
    return static_cast<uint32_t>(m_states.size() - 1);
}

uint32_t CWildcardMatcher::AddTransition(uint32_t state, wchar_t ch)
{
    State& s = m_states[state];
    if (s.transitionCount == 0)
        s.firstTransition = static_cast<uint32_t>(m_transitions.size());
    assert(s.firstTransition + s.transitionCount == m_transitions.size());
    ++s.transitionCount;
    m_transitions.push_back({ch, kNone});
    return static_cast<uint32_t>(m_transitions.size() - 1);
}

// Adds the state and the chain of "*" states behind it. True when one of them
// is an accepting "*" state: the rest of the text, whatever it is, matches.
bool CWildcardMatcher::AddClosure(StateSet& set, uint32_t state) const noexcept
{
    bool swallowsRest = false;
    for (; state != kNone && set.Insert(state); state = m_states[state].starNext)
        swallowsRest = swallowsRest || (m_states[state].bSelfLoop && m_states[state].bAccepting);
    return swallowsRest;
}

bool CWildcardMatcher::Matches(std::wstring_view text) const
{
    if (m_states.empty())
        return false;
    StateSet first(m_states.size());
    StateSet second(m_states.size());
    StateSet* current = &first;
    StateSet* next = &second;
    if (AddClosure(*current, 0))
        return true;

    for (const wchar_t raw : text) {
        const wchar_t ch = BraskTrie::FoldAscii(raw);
        bool swallowsRest = false;
        next->Reset();
        current->ForEach([&](uint32_t id) {
            const State& s = m_states[id];
            for (uint32_t t = s.firstTransition; t < s.firstTransition + s.transitionCount; ++t) {
                if (m_transitions[t].ch == ch)
                    swallowsRest |= AddClosure(*next, m_transitions[t].next);
            }
            if (s.anyNext != kNone)
                swallowsRest |= AddClosure(*next, s.anyNext);
            if (s.bSelfLoop)
                swallowsRest |= AddClosure(*next, id);
        });
        if (swallowsRest)
            return true;
        if (next->Empty())
            return false;
        std::swap(current, next);
    }

    bool accepted = false;
    current->ForEach([&](uint32_t id) { accepted = accepted || m_states[id].bAccepting; });
    return accepted;
}
