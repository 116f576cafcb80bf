#pragma once

#include "framework/ui_framework/RefCounted.h"
#include "shared/datastructures/Index.h"
#include "shared/system/Error.h"
#include "shared/system/ValidatePointer.h"

#include <cstdint>
#include <memory>

// The shared body of the keyed indexes (integer, unsigned and text keys; reference, text and plain
// values): a reference-counted owner of one TIndex whose operations each report failures with the
// index kind's own error class and message. Texts names the kind: its error classes, source file
// and messages.
//
// A lookup of an absent key, or at a bad position, answers an empty value and raises nothing.
// When construction failed the index has no TIndex: HasKey answers false and every other operation
// raises its error with the null-pointer error as cause.
template <class Key, class Value, class Texts> class TKeyedIndex : public CRefCounted
{
public:
    using Index = TIndex<Key, Value>;

    std::int32_t Put(const Key& key, const Value& value)
    {
        try
        {
            return Inner().Add(key, value);
        }
        catch (...)
        {
            throw Wrap<typename Texts::Error>(__LINE__, Texts::kPut);
        }
    }

    Value Get(const Key& key) const
    {
        const Index& index = InnerForRetrieval(__LINE__);
        try
        {
            return index.Find(key);
        }
        catch (...)
        {
            return RetrievalFailed(__LINE__);
        }
    }

    Value At(std::int32_t position) const
    {
        const Index& index = InnerForRetrieval(__LINE__);
        try
        {
            return index.At(position);
        }
        catch (...)
        {
            return RetrievalFailed(__LINE__);
        }
    }

    std::int32_t GetCount() const
    {
        try
        {
            return Inner().GetCount();
        }
        catch (...)
        {
            throw Wrap<typename Texts::Error>(__LINE__, Texts::kCount);
        }
    }

    bool HasKey(const Key& key) const
    {
        if (!m_index)
        {
            return false;
        }
        try
        {
            return m_index->HasKey(key);
        }
        catch (...)
        {
            throw Wrap<typename Texts::HasKeyError>(__LINE__, Texts::kHasKey, Texts::kHasKeyUnknown);
        }
    }

    // An absent key is an error.
    void Remove(const Key& key)
    {
        try
        {
            Inner().Remove(key);
        }
        catch (...)
        {
            throw Wrap<typename Texts::Error>(__LINE__, Texts::kRemove);
        }
    }

    // The entries behind the position move down one place and keep their order.
    void RemoveAt(std::int32_t position)
    {
        try
        {
            Inner().RemoveAt(position);
        }
        catch (...)
        {
            throw Wrap<typename Texts::Error>(__LINE__, FormatText(Texts::kRemoveAt, position).c_str());
        }
    }

    void RemoveAll()
    {
        try
        {
            Inner().RemoveAll();
        }
        catch (...)
        {
            throw Wrap<typename Texts::Error>(__LINE__, Texts::kRemoveAll);
        }
    }

    std::uint32_t GetBucketCount() const { return m_index ? m_index->GetBucketCount() : 0; }

protected:
    // Never raises: a failure is logged and leaves the index without its TIndex.
    TKeyedIndex(std::uint32_t bucketCount, typename Index::HashFunction hash,
                typename Index::KeyEquality keyEquals, typename Index::ValueEquality valueEquals)
    {
        try
        {
            auto index = std::make_unique<Index>(bucketCount, kLoadFactor, hash, keyEquals, valueEquals);
            index->SetHashFunction(hash);
            index->SetKeyEquality(keyEquals);
            index->SetValueEquality(valueEquals);
            m_index = std::move(index);
        }
        catch (...)
        {
            CError::LogAndDelete(Wrap<typename Texts::Error>(__LINE__, Texts::kConstruct));
        }
    }
    ~TKeyedIndex() override = default;

    void SortKeys()
    {
        try
        {
            Inner().SortKeys();
        }
        catch (...)
        {
            throw Wrap<typename Texts::Error>(__LINE__, Texts::kSort);
        }
    }

private:
    static constexpr float kLoadFactor = 0.75f;

    template <class E> static E* Wrap(int line, const char* message, EUnknownText unknown = Texts::kUnknown)
    {
        return WrapCurrentError<E>(Texts::kFile, line, message, EComText::Append, unknown);
    }

    Index& Inner() const
    {
        VALIDATE_POINTER_VX_v2(m_index.get(), 1);
        return *m_index;
    }

    const Index& InnerForRetrieval(int line) const
    {
        try
        {
            return Inner();
        }
        catch (...)
        {
            throw Wrap<typename Texts::RetrieveError>(line, Texts::kRetrieveCheck);
        }
    }

    // Call inside catch (...): a framework error of the lookup is dropped and the answer is empty;
    // any other failure is raised.
    static Value RetrievalFailed(int line)
    {
        try
        {
            throw;
        }
        catch (CError* error)
        {
            delete error;
            return Value{};
        }
        catch (...)
        {
            throw NewError<typename Texts::RetrieveError>(nullptr, Texts::kFile, line, "%s",
                                                          Texts::kRetrieveUnknown);
        }
    }

    std::unique_ptr<Index> m_index;
};
