#pragma once

#include "shared/datastructures/HashMap.h"
#include "shared/datastructures/IndexError.h"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

// A hash map paired with the vector of its keys in the order they were first added: values are
// found by key through the map and by position through the vector. The index adds no lock of its
// own; an index that several threads change must be guarded by its owner.
template <class Key, class Value, class ValueAllocator = HashAllocator<Value>,
          class KeyAllocator = HashAllocator<Key>>
class TIndex
{
public:
    using Map = HashMap<Key, Value, ValueAllocator, KeyAllocator>;
    using HashFunction = typename Map::HashFunction;
    using KeyEquality = typename Map::KeyEquality;
    using ValueEquality = typename Map::ValueEquality;

    TIndex(std::uint32_t bucketCount, float loadFactor, HashFunction hash, KeyEquality keyEquals,
           ValueEquality valueEquals)
        : m_hash(hash), m_keyEquals(keyEquals), m_valueEquals(valueEquals)
    {
        try
        {
            m_keys = std::make_unique<std::vector<Key>>();
            m_map = std::make_unique<Map>(bucketCount, loadFactor, hash, keyEquals, valueEquals);
        }
        catch (...)
        {
            throw WrapCurrentError<CIndexError>(kFile, __LINE__,
                                                "Allocating initial index vector or hash map");
        }
    }
    TIndex(const TIndex&) = delete;
    TIndex& operator=(const TIndex&) = delete;

    virtual ~TIndex()
    {
        try
        {
            m_keys->clear();
            m_map.reset();
            m_keys.reset();
        }
        catch (...)
        {
            CError::LogAndDelete(WrapCurrentError<CIndexError>(kFile, __LINE__, "Destructing a TIndex"));
        }
    }

    // Stores the value under the key and returns the key's position: a new key goes to the end, a
    // key already present keeps its position and gets the new value.
    std::int32_t Add(const Key& key, const Value& value)
    {
        try
        {
            if (m_map->Contains(key))
            {
                m_map->Put(key, value);
                const std::int32_t position = PositionOf(key);
                if (position < 0)
                {
                    throw NewError<CIndexError>(
                        nullptr, kFile, __LINE__,
                        "A key exists in the Hashmap that does not exist in the vector");
                }
                return position;
            }
            m_map->Put(key, value);
            try
            {
                m_keys->push_back(KeyAllocator::Copy(key));
            }
            catch (...)
            {
                // Without its place in the vector the key would be unreachable by position and
                // refused by every later Add: take it out of the map again.
                m_map->Remove(key);
                throw;
            }
            return m_count++;
        }
        catch (...)
        {
            throw WrapCurrentError<CIndexError>(kFile, __LINE__, "Adding an object to an Index");
        }
    }

    // An empty value when the key is absent.
    Value Find(const Key& key) const
    {
        try
        {
            return m_map->Find(key);
        }
        catch (...)
        {
            throw WrapCurrentError<CIndexError>(kFile, __LINE__, "Retrieving ValueType");
        }
    }

    bool HasKey(const Key& key) const { return m_map->Contains(key); }

    Value At(std::int32_t position) const
    {
        try
        {
            if (position < 0 || position >= m_count)
            {
                throw NewError<CIndexError>(nullptr, kFile, __LINE__,
                                            "Invalid subscript given to the TIndex::At method");
            }
            return m_map->Find((*m_keys)[static_cast<std::size_t>(position)]);
        }
        catch (...)
        {
            throw WrapCurrentError<CIndexError>(
                kFile, __LINE__, FormatText("Retrieving the value type at index %d", position).c_str());
        }
    }

    Key KeyAt(std::int32_t position) const
    {
        if (position < 0 || position >= m_count)
        {
            throw NewError<CIndexError>(nullptr, kFile, __LINE__,
                                        "Invalid subscript given to the TIndex::KeyAt method");
        }
        return KeyAllocator::Copy((*m_keys)[static_cast<std::size_t>(position)]);
    }

    std::int32_t GetCount() const { return m_count; }

    // The keys behind the removed one move down one place and keep their order.
    void Remove(const Key& key)
    {
        if (!m_map->Contains(key))
        {
            throw NewError<CIndexError>(
                nullptr, kFile, __LINE__,
                "Tried to remove a key that \t\t\tdid not exist inside of the hashmap "
                "inside an index.");
        }
        m_map->Remove(key);
        const std::int32_t position = PositionOf(key);
        if (position >= 0)
        {
            m_keys->erase(m_keys->begin() + position);
            --m_count;
        }
    }

    void RemoveAt(std::int32_t position)
    {
        if (position < 0 || position >= m_count)
        {
            throw NewError<CIndexError>(nullptr, kFile, __LINE__,
                                        "Invalid subscript given to the TIndex::RemoveAt method");
        }
        const auto where = m_keys->begin() + position;
        m_map->Remove(*where);
        m_keys->erase(where);
        --m_count;
    }

    void RemoveAll()
    {
        std::vector<Key>().swap(*m_keys);
        m_map->RemoveAll();
        m_count = 0;
    }

    // Ascending key order; values stay with their keys.
    void SortKeys()
    {
        try
        {
            std::sort(m_keys->begin(), m_keys->end(), std::less<Key>());
        }
        catch (...)
        {
            throw WrapCurrentError<CIndexError>(kFile, __LINE__, "Sorting the keys of an index");
        }
    }

    // Each setter sets the callback on the index and on its map.
    void SetHashFunction(HashFunction hash)
    {
        m_map->SetHashFunction(hash);
        m_hash = hash;
    }
    void SetKeyEquality(KeyEquality keyEquals)
    {
        m_map->SetKeyEquality(keyEquals);
        m_keyEquals = keyEquals;
    }
    void SetValueEquality(ValueEquality valueEquals)
    {
        m_map->SetValueEquality(valueEquals);
        m_valueEquals = valueEquals;
    }
    HashFunction GetHashFunction() const { return m_hash; }
    KeyEquality GetKeyEquality() const { return m_keyEquals; }
    ValueEquality GetValueEquality() const { return m_valueEquals; }

    std::uint32_t GetBucketCount() const { return m_map->GetBucketCount(); }

private:
    static constexpr const char* kFile = "Index";

    // The first position whose key equals the given one, or -1.
    std::int32_t PositionOf(const Key& key) const
    {
        for (std::int32_t position = 0; position < m_count; ++position)
        {
            if (m_keyEquals((*m_keys)[static_cast<std::size_t>(position)], key))
            {
                return position;
            }
        }
        return -1;
    }

    std::unique_ptr<std::vector<Key>> m_keys;
    std::unique_ptr<Map> m_map;
    std::int32_t m_count = 0;
    HashFunction m_hash;
    KeyEquality m_keyEquals;
    ValueEquality m_valueEquals;
};
