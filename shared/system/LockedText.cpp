#include "shared/system/LockedText.h"

#include "shared/platform/IPlatformFactory.h"
#include "shared/platform/PlatformFactory.h"
#include "shared/system/SystemHelpers.h"

namespace
{
constexpr const char* kFile = "LockedText";
}

CLockedText::CLockedText()
{
    CreateSectionNoThrow();
}

CLockedText::CLockedText(const char* text) : CText(text)
{
    CreateSectionNoThrow();
}

CLockedText::~CLockedText() = default;

CLockedText& CLockedText::operator=(const CLockedText& other)
{
    CText::operator=(static_cast<const IText&>(other));
    return *this;
}

CTextLocalLock* CLockedText::CreateLocalLock() const
{
    return new CLockedTextLocalLock(m_section.get());
}

void CLockedText::CreateSectionNoThrow() noexcept
{
    try
    {
        CreateSection();
    }
    catch (...)
    {
        CError::HandleAndDelete(WrapCurrentError<CError>(kFile, __LINE__,
                                                         "Error constructing CLockedText object",
                                                         EComText::AppendAfterTwoBlanks, EUnknownText::Short),
                                eSeveritySilent, "CLockedText.Construct");
    }
}

void CLockedText::CreateSection()
{
    try
    {
        CRefPtr<IPlatformFactory> factory = CPlatformFactory::GetCurrentOrSingleton();
        if (!factory)
        {
            throw NewError<CError>(nullptr, kFile, __LINE__,
                                   "error getting platform factory for CLockedText");
        }
        m_section = factory->CreateInfiniteLock();
        if (!m_section)
        {
            throw NewError<CError>(nullptr, kFile, __LINE__, "error creating lock for CLockedText");
        }
    }
    catch (...)
    {
        throw WrapCurrentError<CError>(kFile, __LINE__, "Error creating locked text lock");
    }
}
