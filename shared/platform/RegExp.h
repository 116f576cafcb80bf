#pragma once

#include "framework/ui_framework/RefCounted.h"
#include "shared/system/Error.h"
#include "shared/system/IText.h"

#include <cstdint>
#include <memory>

ORVELLE_DECLARE_ERROR(CRegExpError, CError);

// A small regular-expression engine of the system's own: a pattern compiles once into a table of
// nodes, and Match tells whether a whole text matches it. Its matcher never backtracks: repetition
// takes as many characters as it can and gives none back (a*a never matches), and alternation
// commits to the first alternative that matches (a|ab never matches ab).
//
// Syntax: ^ (at the start of a branch) $ . ( ) | * + ? {n} {n,} {n,m}, classes [...] and [^...],
// escapes \f \n \r \t, class escapes \a \c \d \l \p \s \u \w \x and their complements \A \C \D
// \P \S \W \X; any other escaped character stands for itself. An unbounded repetition stops after
// 65,536 rounds. Groups nest at most 100 deep.
//
// The work of one match is bounded: a pattern that would need too many steps on a text makes
// Match raise CRegExpError instead of running on.
//
// Snippets point into the text given to the last Match, which must stay alive and unchanged until
// they have been read. One thread at a time.
class CRegExp : public CRefCounted
{
public:
    // Never raises: a pattern that does not compile is logged, and every later call raises.
    explicit CRegExp(const char* pattern);
    ~CRegExp() override;

    bool Match(const char* text);
    // The number of groups, the whole pattern counting as group 0.
    std::uint32_t GetSnippetCount() const;
    // The text a group captured in the last match, at most 1,023 characters; empty for an index
    // out of range or a group the match did not record. A repeated group keeps its first round.
    void GetSnippetAtIndex(std::int32_t index, IText& snippet) const;

private:
    struct SExpression;
    std::unique_ptr<SExpression> m_expression;
};
