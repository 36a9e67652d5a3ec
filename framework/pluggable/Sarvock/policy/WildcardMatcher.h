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
        CompileNodes(root);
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

    // One node's state is made when it is taken from the list, with all of
    // its transitions at once, so each state's transitions stay contiguous.
    // A list rather than recursion: a long pattern is a chain of that depth.
    template <typename T>
    void CompileNodes(const BraskTrie::Node<T>& root)
    {
        enum class Link { None, Transition, Any, Star };
        struct Work {
            const BraskTrie::Node<T>* node;
            bool selfLoop;
            Link link;      // what points at the state made for this node
            uint32_t from;  // the transition or state that does
        };
        std::vector<Work> work{{&root, false, Link::None, 0}};
        while (!work.empty()) {
            const Work item = work.back();
            work.pop_back();
            const BraskTrie::Node<T>& node = *item.node;
            const uint32_t id = AddState(item.selfLoop, !node.values.empty());
            if (item.link == Link::Transition)
                m_transitions[item.from].next = id;
            else if (item.link == Link::Any)
                m_states[item.from].anyNext = id;
            else if (item.link == Link::Star)
                m_states[item.from].starNext = id;

            const auto firstHead = static_cast<uint32_t>(m_transitions.size());
            for (const auto& edge : node.edges)
                AddTransition(id, edge.label.front());
            for (size_t e = 0; e < node.edges.size(); ++e) {
                const std::wstring& label = node.edges[e].label;
                uint32_t pending = firstHead + static_cast<uint32_t>(e);  // the transition whose target is made next
                for (size_t i = 1; i < label.size(); ++i) {
                    const uint32_t inner = AddState(false, false);
                    m_transitions[pending].next = inner;
                    pending = AddTransition(inner, label[i]);
                }
                work.push_back({node.edges[e].child.get(), false, Link::Transition, pending});
            }
            if (node.question)
                work.push_back({node.question.get(), false, Link::Any, id});
            if (node.star)
                work.push_back({node.star.get(), true, Link::Star, id});
        }
    }

    std::vector<State> m_states;  // state 0 is the root
    std::vector<Transition> m_transitions;
};
