#pragma once
// The lookup form of a wildcard trie: one state per trie node and per inner
// character of an edge label, run as a set of active states over the text.
// Each character costs at most one visit per state, so a lookup is bounded by
// trie size times text length however many "*" the patterns hold. Immutable
// once compiled; any number of threads may match at once.
#include <cstdint>
#include <string_view>
#include <vector>

#include "BraskTrie.h"

class CWildcardMatcher {
public:
    template <typename T>
    void Compile(const BraskTrie::Node<T>& root)
    {
        m_states.clear();
        m_transitions.clear();
        CompileNode(root, false);
    }

    // The text is folded A to Z as it is read; patterns were folded when inserted.
    bool Matches(std::wstring_view text) const;

    size_t StateCount() const noexcept { return m_states.size(); }

private:
    static constexpr uint32_t kNone = UINT32_MAX;

    struct State {
        uint32_t firstTransition = 0;
        uint32_t transitionCount = 0;
        uint32_t anyNext = kNone;   // after "?"
        uint32_t starNext = kNone;  // after "*", reached without reading a character
        bool bSelfLoop = false;     // a "*" node: any character stays here
        bool bAccepting = false;    // a pattern ends here
    };
    struct Transition {
        wchar_t ch;
        uint32_t next;
    };

    class StateSet;

    uint32_t AddState(bool selfLoop, bool accepting);
    uint32_t AddTransition(uint32_t state, wchar_t ch);
    bool AddClosure(StateSet& set, uint32_t state) const noexcept;

    template <typename T>
    uint32_t CompileNode(const BraskTrie::Node<T>& node, bool selfLoop)
    {
        const uint32_t id = AddState(selfLoop, !node.values.empty());
        std::vector<uint32_t> heads;
        heads.reserve(node.edges.size());
        for (const auto& edge : node.edges)
            heads.push_back(AddTransition(id, edge.label.front()));
        for (size_t e = 0; e < node.edges.size(); ++e) {
            const std::wstring& label = node.edges[e].label;
            uint32_t pending = heads[e];  // the transition whose target is made next
            for (size_t i = 1; i < label.size(); ++i) {
                const uint32_t inner = AddState(false, false);
                m_transitions[pending].next = inner;
                pending = AddTransition(inner, label[i]);
            }
            const uint32_t child = CompileNode(*node.edges[e].child, false);
            m_transitions[pending].next = child;
        }
        if (node.question) {
            const uint32_t q = CompileNode(*node.question, false);
            m_states[id].anyNext = q;
        }
        if (node.star) {
            const uint32_t s = CompileNode(*node.star, true);
            m_states[id].starNext = s;
        }
        return id;
    }

    std::vector<State> m_states;  // state 0 is the root
    std::vector<Transition> m_transitions;
};
