#pragma once
// A least-recently-used cache with hit counts. When it is full, a new key
// replaces one of the two least recently used entries: the older one, unless
// the one before it has strictly fewer hits. The victim's node is reused.
//
// Thread rule: m_lockCache guards the list and the index; Put and Clear take it
// exclusively, the read-only walks take it shared.
#include <boost/thread/locks.hpp>
#include <boost/thread/shared_mutex.hpp>

#include <cstdint>
#include <iterator>
#include <list>
#include <new>
#include <unordered_map>
#include <utility>

template <typename Key, typename Value>
struct CLRUCacheNode {
    Key m_key;
    Value m_value;
    uint64_t m_ullHitCount;  // Put calls for the key since it entered, the first included
};

template <typename Key, typename Value, typename List = std::list<CLRUCacheNode<Key, Value>>,
          typename Index = std::unordered_map<Key, typename List::iterator>>
class CLRUCache {
public:
    using Node = CLRUCacheNode<Key, Value>;

    explicit CLRUCache(uint32_t capacity) : m_uiCapacity(capacity) {}
    virtual ~CLRUCache() { Clear(); }
    CLRUCache(const CLRUCache&) = delete;
    CLRUCache& operator=(const CLRUCache&) = delete;

    // A hit merges the value into the entry (Value::Merge); a miss stores it.
    // False when the entry could not be stored for want of memory.
    bool Put(const Key& key, Value value)
    {
        return Record(key, [&value](Value& held) { held.Merge(value); }, [&value]() { return std::move(value); });
    }

    // As Put, without building a value for a hit: merge(Value&) updates the
    // entry in place, make() gives the value of a new entry. A hit that merge
    // does not make allocate allocates nothing.
    template <typename Merge, typename Make>
    bool Record(const Key& key, Merge&& merge, Make&& make)
    {
        boost::unique_lock<boost::shared_mutex> lock(m_lockCache);
        try {
            if (auto found = m_mapIndex.find(key); found != m_mapIndex.end()) {
                Node& node = *found->second;
                ++node.m_ullHitCount;
                merge(node.m_value);
                m_listRecency.splice(m_listRecency.begin(), m_listRecency, found->second);
                return true;
            }
            if (!m_listRecency.empty() && m_listRecency.size() >= m_uiCapacity)
                return ReuseVictim(key, make);

            m_listRecency.push_front(Node{key, make(), 1});  // nothing changes if this throws
            try {
                m_mapIndex.emplace(key, m_listRecency.begin());
            } catch (...) {
                m_listRecency.pop_front();
                throw;
            }
            return true;
        } catch (const std::bad_alloc&) {
            return false;
        }
    }

    void Clear()
    {
        boost::unique_lock<boost::shared_mutex> lock(m_lockCache);
        m_mapIndex.clear();
        m_listRecency.clear();
    }

    size_t Size() const
    {
        boost::shared_lock<boost::shared_mutex> lock(m_lockCache);
        return m_listRecency.size();
    }

    // Visits every entry, most recently used first, under the shared lock.
    template <typename Visit>
    void ForEach(Visit&& visit) const
    {
        boost::shared_lock<boost::shared_mutex> lock(m_lockCache);
        for (const Node& node : m_listRecency)
            visit(node);
    }

private:
    template <typename Make>
    bool ReuseVictim(const Key& key, Make& make)
    {
        Value fresh = make();
        auto victim = std::prev(m_listRecency.end());
        if (m_uiCapacity > 1 && victim != m_listRecency.begin()) {
            auto before = std::prev(victim);
            if (before->m_ullHitCount < victim->m_ullHitCount)
                victim = before;
        }
        // The value and the new key's index first: if either fails for want of
        // memory, nothing has changed.
        m_mapIndex.emplace(key, victim);
        m_mapIndex.erase(victim->m_key);
        victim->m_key = key;
        victim->m_value = std::move(fresh);
        victim->m_ullHitCount = 1;
        m_listRecency.splice(m_listRecency.begin(), m_listRecency, victim);
        return true;
    }

    mutable boost::shared_mutex m_lockCache;
    uint32_t m_uiCapacity;
    List m_listRecency;  // most recently used first; owns the nodes
    Index m_mapIndex;    // key -> its node in m_listRecency
};
