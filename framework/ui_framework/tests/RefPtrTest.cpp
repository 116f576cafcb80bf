#include "framework/ui_framework/RefPtr.h"

#include "framework/ui_framework/RefIdentifiable.h"
#include "shared/system/ValidatePointer.h"

#include <gtest/gtest.h>

#include <memory>
#include <utility>

namespace
{
class IShape : public virtual IRefCounted
{
public:
    virtual int Corners() const = 0;
};

class ISquare : public virtual IShape
{
};

class CSquare : public CRefCounted, public ISquare
{
public:
    explicit CSquare(int& destroyed) : m_destroyed(destroyed) {}
    ~CSquare() override { ++m_destroyed; }
    int Corners() const override { return 4; }

private:
    int& m_destroyed;
};

class RefPtrTest : public ::testing::Test
{
protected:
    CSquare* NewSquare() { return new CSquare(destroyed); }
    int destroyed = 0;
};

TEST_F(RefPtrTest, AdoptingKeepsTheCountAndCopyingAddsOne)
{
    CSquare* square = NewSquare();
    {
        CRefPtr<CSquare> first(square);
        EXPECT_EQ(1, square->GetRefCount());
        {
            CRefPtr<CSquare> second(first);
            EXPECT_EQ(2, square->GetRefCount());
            CRefPtr<IShape> asShape(second);
            EXPECT_EQ(3, square->GetRefCount());
            EXPECT_EQ(4, asShape->Corners());
        }
        EXPECT_EQ(1, square->GetRefCount());
        EXPECT_EQ(0, destroyed);
    }
    EXPECT_EQ(1, destroyed);
}

TEST_F(RefPtrTest, AssigningThePointerAlreadyHeldChangesNothing)
{
    CSquare* square = NewSquare();
    CRefPtr<CSquare> held(square);
    held = square;
    EXPECT_EQ(1, square->GetRefCount());
    CRefPtr<CSquare>& alias = held;
    held = alias;
    EXPECT_EQ(1, square->GetRefCount());
    CRefPtr<CSquare> copy(held);
    held = copy;
    EXPECT_EQ(2, square->GetRefCount());
    EXPECT_EQ(0, destroyed);
}

TEST_F(RefPtrTest, AssigningAnotherPointerReleasesTheOldOne)
{
    CRefPtr<IShape> shape(NewSquare());
    shape = NewSquare();
    EXPECT_EQ(1, destroyed);

    CRefPtr<ISquare> square(NewSquare());
    shape = square;
    EXPECT_EQ(2, destroyed);
    EXPECT_EQ(2, square->GetRefCount());

    shape = nullptr;
    EXPECT_EQ(1, square->GetRefCount());
    square.Release();
    EXPECT_EQ(3, destroyed);
    EXPECT_FALSE(square);
    EXPECT_FALSE(square.IsValid());
}

TEST_F(RefPtrTest, MovingHandsTheReferenceOver)
{
    CRefPtr<CSquare> source(NewSquare());
    CSquare* raw = source.Get();
    CRefPtr<IShape> target(std::move(source));
    EXPECT_EQ(nullptr, source.Get());
    EXPECT_EQ(1, raw->GetRefCount());
    CRefPtr<IShape> other;
    other = std::move(target);
    EXPECT_EQ(1, raw->GetRefCount());
    EXPECT_TRUE(other.IsValid());
}

TEST_F(RefPtrTest, BorrowedDetachedAndCopiedOutReferences)
{
    CSquare* square = NewSquare();
    CRefPtr<CSquare> borrowed = CRefPtr<CSquare>::FromBorrowed(square);
    EXPECT_EQ(2, square->GetRefCount());

    CSquare* handedOut = borrowed.CopyOut();
    EXPECT_EQ(3, square->GetRefCount());
    handedOut->Release();

    CSquare* detached = borrowed.Detach();
    EXPECT_FALSE(borrowed);
    EXPECT_EQ(2, detached->GetRefCount());
    detached->Release();
    square->Release();
    EXPECT_EQ(1, destroyed);

    EXPECT_FALSE(CRefPtr<CSquare>::FromBorrowed(nullptr));
}

TEST_F(RefPtrTest, ReadingTheRawPointerHandsOutNoReference)
{
    CRefPtr<CSquare> held(NewSquare());
    CSquare* raw = held;
    EXPECT_EQ(raw, held.Get());
    EXPECT_EQ(raw, &*held);
    EXPECT_EQ(1, raw->GetRefCount());
}

TEST_F(RefPtrTest, CopyingAnEmptyPointerStaysEmpty)
{
    CRefPtr<IShape> empty;
    CRefPtr<IShape> copy(empty);
    CRefPtr<IShape> assigned(NewSquare());
    assigned = copy;
    EXPECT_FALSE(copy);
    EXPECT_FALSE(assigned);
    EXPECT_EQ(1, destroyed);
}
} // namespace
