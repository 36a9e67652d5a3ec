#pragma once
// A compressed wildcard trie: edges carry whole literal runs, "?" and "*" have a
// child of their own. It is the build form of a pattern set; lookups run on the
// flat automaton compiled from it (CWildcardMatcher), never on these nodes.
#include <algorithm>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace BraskTrie {

// Only A to Z change, so that patterns and paths fold the same way in every locale.
constexpr wchar_t FoldAscii(wchar_t c) noexcept
{
    return (c >= L'A' && c <= L'Z') ? static_cast<wchar_t>(c - L'A' + L'a') : c;
}

inline std::wstring FoldAsciiCopy(std::wstring_view text)
{
    std::wstring folded(text);
    std::transform(folded.begin(), folded.end(), folded.begin(), FoldAscii);
    return folded;
}

constexpr bool EqualsFoldAscii(std::wstring_view a, std::wstring_view b) noexcept
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (FoldAscii(a[i]) != FoldAscii(b[i]))
            return false;
    return true;
}

// "?" and "*" are one token each; every maximal run of other characters is one literal.
inline std::vector<std::wstring_view> Tokenize(std::wstring_view pattern)
{
    std::vector<std::wstring_view> tokens;
    size_t runStart = 0;
    for (size_t i = 0; i <= pattern.size(); ++i) {
        const bool atEnd = i == pattern.size();
        if (!atEnd && pattern[i] != L'?' && pattern[i] != L'*')
            continue;
        if (i > runStart)
            tokens.push_back(pattern.substr(runStart, i - runStart));
        if (!atEnd)
            tokens.push_back(pattern.substr(i, 1));
        runStart = i + 1;
    }
    return tokens;
}

template <typename T>
struct Node {
    struct Edge {
        std::wstring label;  // never empty; no two edges of one node share a first character
        std::unique_ptr<Node> child;
    };

    std::vector<T> values;  // non-empty where a pattern ends; each value at most once
    std::vector<Edge> edges;
    std::unique_ptr<Node> question;
    std::unique_ptr<Node> star;

    Node() = default;
    Node(const Node&) = delete;
    Node& operator=(const Node&) = delete;
    Node(Node&&) noexcept = default;
    Node& operator=(Node&&) noexcept = default;
    // A pattern of many tokens is a chain as deep as it is long: it is taken
    // apart with a list of its own, not by one nested destructor per node.
    ~Node() { DismantleChildren(); }

    void CopyFrom(const Node& source)
    {
        Clear();
        std::vector<std::pair<const Node*, Node*>> work{{&source, this}};
        while (!work.empty()) {
            const auto [from, to] = work.back();
            work.pop_back();
            to->values = from->values;
            for (const Edge& edge : from->edges) {
                to->edges.push_back({edge.label, std::make_unique<Node>()});
                work.emplace_back(edge.child.get(), to->edges.back().child.get());
            }
            if (from->question) {
                to->question = std::make_unique<Node>();
                work.emplace_back(from->question.get(), to->question.get());
            }
            if (from->star) {
                to->star = std::make_unique<Node>();
                work.emplace_back(from->star.get(), to->star.get());
            }
        }
    }

    void Clear() noexcept
    {
        question.reset();
        star.reset();
        edges.clear();
        values.clear();
    }

    // Keeps the two wildcard children as empty nodes.
    void ClearWildcardChildren() noexcept
    {
        if (question)
            question->Clear();
        if (star)
            star->Clear();
        edges.clear();
        values.clear();
    }

    // True when the value was new at the pattern's end node.
    bool Insert(std::wstring_view pattern, const T& value)
    {
        Node* node = this;
        const std::vector<std::wstring_view> tokens = Tokenize(pattern);
        size_t next = 0;
        std::wstring_view literal;  // what is left of the current literal token
        while (next < tokens.size() || !literal.empty()) {
            if (literal.empty()) {
                const std::wstring_view token = tokens[next++];
                if (token == L"*" || token == L"?") {
                    std::unique_ptr<Node>& child = token == L"*" ? node->star : node->question;
                    if (!child)
                        child = std::make_unique<Node>();
                    node = child.get();
                    continue;
                }
                literal = token;
            }
            node = node->Descend(literal);
        }
        if (std::find(node->values.begin(), node->values.end(), value) != node->values.end())
            return false;
        node->values.push_back(value);
        return true;
    }

private:
    void DismantleChildren() noexcept
    {
        std::vector<std::unique_ptr<Node>> pending;
        const auto take = [&pending](Node& node) noexcept {
            for (Edge& edge : node.edges)
                TakeChild(pending, edge.child);
            TakeChild(pending, node.question);
            TakeChild(pending, node.star);
        };
        take(*this);
        while (!pending.empty()) {
            std::unique_ptr<Node> node = std::move(pending.back());
            pending.pop_back();
            take(*node);
        }
    }

    // Without room on the list the child goes the nested way: deep only where
    // memory has already run out.
    static void TakeChild(std::vector<std::unique_ptr<Node>>& pending, std::unique_ptr<Node>& child) noexcept
    {
        if (!child)
            return;
        try {
            pending.push_back(std::move(child));
        } catch (...) {
            child.reset();
        }
    }

    // Follows or creates the edge that the literal starts; consumes what it matched.
    Node* Descend(std::wstring_view& literal)
    {
        for (Edge& edge : edges) {
            const auto mismatch = std::mismatch(edge.label.begin(), edge.label.end(), literal.begin(), literal.end());
            const size_t common = static_cast<size_t>(mismatch.first - edge.label.begin());
            if (common == 0)
                continue;
            if (common < edge.label.size()) {
                auto split = std::make_unique<Node>();
                split->edges.push_back({edge.label.substr(common), std::move(edge.child)});
                edge.label.resize(common);
                edge.child = std::move(split);
            }
            literal.remove_prefix(common);
            return edge.child.get();
        }
        auto child = std::make_unique<Node>();
        Node* created = child.get();
        edges.push_back({std::wstring(literal), std::move(child)});
        literal = {};
        return created;
    }
};

}  // namespace BraskTrie
