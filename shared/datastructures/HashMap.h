#pragma once

#include "shared/datastructures/HashtableEntry.h"
#include "shared/datastructures/IndexError.h"
#include "shared/platform/IPlatformInfiniteLock.h"
#include "shared/platform/PlatformFactory.h"
#include "shared/system/LocalLock.h"

#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

// Names how a map copies and holds its keys and values: by plain copy. A CRefPtr value therefore
// holds exactly one reference while it is stored.
template <class T> struct HashAllocator
{
    using value_type = T;
    static T Copy(const T& value) { return value; }
};

// A chained hash map with its own re-entrant critical section: every operation is atomic with
// respect to the others on the same map. The map grows to 2n + 1 buckets when it holds bucket
// count times load factor entries.
template <class Key, class Value, class ValueAllocator = HashAllocator<Value>,
          class KeyAllocator = HashAllocator<Key>>
class HashMap
{
public:
    using HashFunction = std::uint32_t (*)(const Key& key);
    // Nonzero when equal.
    using KeyEquality = int (*)(const Key& stored, const Key& key);
    using ValueEquality = int (*)(const Value& stored, const Value& value);

    static constexpr float kDefaultLoadFactor = 0.75f;

    // A load factor outside (0, 1) becomes 0.75; a bucket count of 0 becomes 1. Without a hash
    // function every key goes to one chain and is still found by key equality.
    HashMap(std::uint32_t bucketCount, float loadFactor, HashFunction hash, KeyEquality keyEquals,
            ValueEquality valueEquals)
        : m_bucketCount(bucketCount == 0 ? 1 : bucketCount),
          m_loadFactor(loadFactor > 0.0f && loadFactor < 1.0f ? loadFactor : kDefaultLoadFactor),
          m_hash(hash), m_keyEquals(keyEquals), m_valueEquals(valueEquals)
    {
        if (!m_keyEquals)
        {
            throw NewError<CIndexError>(nullptr, kFile, __LINE__, "A hash map needs a key comparison");
        }
        m_threshold = ThresholdFor(m_bucketCount);
        m_buckets.resize(m_bucketCount);
        m_lock = CPlatformFactory::GetSingleton()->CreateInfiniteLock();
        if (!m_lock)
        {
            throw NewError<CIndexError>(nullptr, kFile, __LINE__, "Unable to create the lock of a hash map");
        }
    }
    HashMap(const HashMap&) = delete;
    HashMap& operator=(const HashMap&) = delete;

    virtual ~HashMap()
    {
        try
        {
            RemoveAll();
        }
        catch (...)
        {
            CError::LogAndDelete(WrapCurrentError<CIndexError>(kFile, __LINE__, "Destructing a hash map"));
        }
    }

    // Inserts, or replaces the value of a key already present.
    void Put(const Key& key, const Value& value)
    {
        // Released after the lock is left: a value's last release may run arbitrary code.
        std::optional<Value> replaced;
        CLocalLock lock(m_lock.get());
        const std::uint32_t hash = HashOf(key);
        if (Entry* entry = FindEntry(key, hash))
        {
            replaced.emplace(std::exchange(entry->value, ValueAllocator::Copy(value)));
            return;
        }
        // Grown while the lock is held, so that threads meeting the threshold together grow the
        // map once, not once each.
        if (m_count >= m_threshold)
        {
            Rehash();
        }
        auto entry = std::make_unique<Entry>(hash, KeyAllocator::Copy(key), ValueAllocator::Copy(value));
        std::unique_ptr<Entry>& head = m_buckets[hash % m_bucketCount];
        entry->next = std::move(head);
        head = std::move(entry);
        ++m_count;
    }

    // A copy of the stored value (a new reference for CRefPtr values); an empty value when absent.
    Value Find(const Key& key) const
    {
        CLocalLock lock(m_lock.get());
        if (const Entry* entry = FindEntry(key, HashOf(key)))
        {
            return entry->value;
        }
        return Value{};
    }

    bool Contains(const Key& key) const
    {
        CLocalLock lock(m_lock.get());
        return FindEntry(key, HashOf(key)) != nullptr;
    }

    // Nothing happens for an absent key.
    void Remove(const Key& key)
    {
        std::unique_ptr<Entry> removed;
        CLocalLock lock(m_lock.get());
        const std::uint32_t hash = HashOf(key);
        for (std::unique_ptr<Entry>* link = &m_buckets[hash % m_bucketCount]; *link; link = &(*link)->next)
        {
            if ((*link)->hash == hash && m_keyEquals((*link)->key, key))
            {
                removed = std::exchange(*link, std::move((*link)->next));
                --m_count;
                return;
            }
        }
    }

    // Deletes every entry; the bucket count stays.
    void RemoveAll()
    {
        std::vector<std::unique_ptr<Entry>> chains;
        {
            CLocalLock lock(m_lock.get());
            chains.reserve(m_count);
            for (std::unique_ptr<Entry>& head : m_buckets)
            {
                if (head)
                {
                    chains.push_back(std::move(head));
                }
            }
            m_count = 0;
        }
        for (std::unique_ptr<Entry>& head : chains)
        {
            DeleteChain(std::move(head));
        }
    }

    // Grows the bucket array to 2n + 1 buckets and re-links every entry by its stored hash.
    void Rehash()
    {
        CLocalLock lock(m_lock.get());
        if (m_bucketCount > (std::numeric_limits<std::uint32_t>::max() - 1) / 2)
        {
            throw NewError<CIndexError>(nullptr, kFile, __LINE__, "A hash map cannot grow beyond %u buckets",
                                        m_bucketCount);
        }
        const std::uint32_t newCount = 2 * m_bucketCount + 1;
        std::vector<std::unique_ptr<Entry>> fresh(newCount);
        for (std::unique_ptr<Entry>& head : m_buckets)
        {
            while (head)
            {
                std::unique_ptr<Entry> entry = std::exchange(head, std::move(head->next));
                std::unique_ptr<Entry>& target = fresh[entry->hash % newCount];
                entry->next = std::move(target);
                target = std::move(entry);
            }
        }
        m_buckets = std::move(fresh);
        m_bucketCount = newCount;
        m_threshold = ThresholdFor(newCount);
    }

    // Entries already stored are filed again under the new hash, so that none becomes unreachable.
    void SetHashFunction(HashFunction hash)
    {
        CLocalLock lock(m_lock.get());
        m_hash = hash;
        std::vector<std::unique_ptr<Entry>> entries;
        entries.reserve(m_count);
        for (std::unique_ptr<Entry>& head : m_buckets)
        {
            while (head)
            {
                entries.push_back(std::exchange(head, std::move(head->next)));
            }
        }
        for (std::unique_ptr<Entry>& entry : entries)
        {
            entry->hash = HashOf(entry->key);
            std::unique_ptr<Entry>& target = m_buckets[entry->hash % m_bucketCount];
            entry->next = std::move(target);
            target = std::move(entry);
        }
    }

    void SetKeyEquality(KeyEquality keyEquals)
    {
        if (!keyEquals)
        {
            throw NewError<CIndexError>(nullptr, kFile, __LINE__, "A hash map needs a key comparison");
        }
        CLocalLock lock(m_lock.get());
        m_keyEquals = keyEquals;
    }

    void SetValueEquality(ValueEquality valueEquals)
    {
        CLocalLock lock(m_lock.get());
        m_valueEquals = valueEquals;
    }

    HashFunction GetHashFunction() const
    {
        CLocalLock lock(m_lock.get());
        return m_hash;
    }
    KeyEquality GetKeyEquality() const
    {
        CLocalLock lock(m_lock.get());
        return m_keyEquals;
    }
    ValueEquality GetValueEquality() const
    {
        CLocalLock lock(m_lock.get());
        return m_valueEquals;
    }

    std::uint32_t GetCount() const
    {
        CLocalLock lock(m_lock.get());
        return m_count;
    }
    std::uint32_t GetBucketCount() const
    {
        CLocalLock lock(m_lock.get());
        return m_bucketCount;
    }
    std::uint32_t GetThreshold() const
    {
        CLocalLock lock(m_lock.get());
        return m_threshold;
    }
    float GetLoadFactor() const { return m_loadFactor; }

private:
    using Entry = cHashtableEntry<Key, Value>;
    static constexpr const char* kFile = "Index";

    std::uint32_t ThresholdFor(std::uint32_t bucketCount) const
    {
        return static_cast<std::uint32_t>(static_cast<double>(bucketCount) *
                                          static_cast<double>(m_loadFactor));
    }

    // A missing or failing hash callback files the key under 0.
    std::uint32_t HashOf(const Key& key) const
    {
        if (!m_hash)
        {
            return 0;
        }
        try
        {
            return m_hash(key);
        }
        catch (...)
        {
            DiscardCurrentError();
            return 0;
        }
    }

    Entry* FindEntry(const Key& key, std::uint32_t hash) const
    {
        for (Entry* entry = m_buckets[hash % m_bucketCount].get(); entry; entry = entry->next.get())
        {
            if (entry->hash == hash && m_keyEquals(entry->key, key))
            {
                return entry;
            }
        }
        return nullptr;
    }

    static void DeleteChain(std::unique_ptr<Entry> head)
    {
        while (head)
        {
            head = std::move(head->next);
        }
    }

    std::uint32_t m_count = 0;
    std::uint32_t m_bucketCount;
    std::uint32_t m_threshold = 0;
    float m_loadFactor;
    std::vector<std::unique_ptr<Entry>> m_buckets;
    HashFunction m_hash;
    KeyEquality m_keyEquals;
    ValueEquality m_valueEquals;
    std::unique_ptr<IPlatformInfiniteLock> m_lock;
};
