#include "shared/platform/RegExp.h"

#include "shared/system/ValidatePointer.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <limits>
#include <vector>

namespace
{
constexpr const char* kFile = "RegExp";

// Node kinds. A literal's kind is its character code (0 to 255).
enum ENodeKind : std::int32_t
{
    eAny = 256,
    eStart,
    eEnd,
    eGroup,
    eAlternation,
    eRepeat,
    eClass,
    eNegatedClass,
    eClassEscape,
    eRange,
};

struct SNode
{
    std::int32_t kind = 0;
    std::int32_t left = -1;
    std::int32_t right = -1;
    std::int32_t next = -1;
};

struct SCapture
{
    const unsigned char* start = nullptr;
    std::size_t length = 0;
};

constexpr std::uint32_t kUnbounded = 0xFFFF;
constexpr std::uint32_t kUnboundedRounds = 65536;
constexpr std::int32_t kMaxDigits = 9;
constexpr std::int32_t kMaxNesting = 100;
constexpr std::size_t kMaxSnippet = 1023;
// The step budget of one match: a fixed allowance plus a multiple of nodes × positions, which any
// pattern without pathological nesting stays far below.
constexpr std::uint64_t kBaseSteps = 8'000'000;
constexpr std::uint64_t kStepsPerNodeAndPosition = 16;

bool IsSpecial(char c)
{
    return c != '\0' && std::strchr("$()*+.?[\\^{|}", c) != nullptr;
}

bool IsClassLetter(char c)
{
    return c != '\0' && std::strchr("acdlpsuwxACDPSWX", c) != nullptr;
}

char ControlFor(char c)
{
    switch (c)
    {
    case 'f':
        return '\f';
    case 'n':
        return '\n';
    case 'r':
        return '\r';
    case 't':
        return '\t';
    default:
        return '\0';
    }
}

bool InEscapeClass(std::int32_t letter, unsigned char c)
{
    bool member = false;
    switch (std::tolower(letter))
    {
    case 'a':
        member = std::isalpha(c);
        break;
    case 'c':
        member = std::iscntrl(c);
        break;
    case 'd':
        member = std::isdigit(c);
        break;
    case 'l':
        member = std::islower(c);
        break;
    case 'p':
        member = std::ispunct(c);
        break;
    case 's':
        member = std::isspace(c);
        break;
    case 'u':
        member = std::isupper(c);
        break;
    case 'w':
        member = std::isalnum(c);
        break;
    case 'x':
        member = std::isxdigit(c);
        break;
    default:
        break;
    }
    return std::isupper(letter) ? !member : member;
}

[[noreturn]] void SyntaxError(const char* message)
{
    throw new CRegExpError(nullptr, message);
}

// Recursive descent over the pattern, one character of look-ahead. Alternatives are chained
// iteratively, so only group nesting (bounded) deepens the recursion.
class CCompiler
{
public:
    CCompiler(const char* pattern, std::vector<SNode>& nodes) : m_pattern(pattern), m_nodes(nodes) {}

    // Returns the number of groups, group 0 included.
    std::int32_t Compile()
    {
        m_nodes.reserve(std::max<std::size_t>(1, std::strlen(m_pattern)));
        const std::int32_t root = Add(eGroup);
        m_nodes[root].right = 0;
        const std::int32_t list = ParseList(0);
        m_nodes[root].left = list;
        if (!AtEnd())
        {
            SyntaxError("unexpected character");
        }
        return m_groups;
    }

private:
    bool AtEnd() const { return m_pattern[m_position] == '\0'; }
    char Peek() const { return m_pattern[m_position]; }
    char Take()
    {
        if (AtEnd())
        {
            SyntaxError("unexpected end of pattern");
        }
        return m_pattern[m_position++];
    }

    std::int32_t Add(std::int32_t kind, std::int32_t left = -1, std::int32_t right = -1)
    {
        m_nodes.push_back(SNode{kind, left, right, -1});
        return static_cast<std::int32_t>(m_nodes.size() - 1);
    }

    std::int32_t ParseList(std::int32_t depth)
    {
        const std::int32_t first = ParseBranch(depth);
        if (Peek() != '|')
        {
            return first;
        }
        const std::int32_t head = Add(eAlternation, first);
        std::int32_t alternation = head;
        while (Peek() == '|')
        {
            ++m_position;
            const std::int32_t branch = ParseBranch(depth);
            if (Peek() == '|')
            {
                const std::int32_t following = Add(eAlternation, branch);
                m_nodes[alternation].right = following;
                alternation = following;
            }
            else
            {
                m_nodes[alternation].right = branch;
            }
        }
        return head;
    }

    std::int32_t ParseBranch(std::int32_t depth)
    {
        if (Peek() != '^')
        {
            return ParseSequence(depth);
        }
        ++m_position;
        const std::int32_t start = Add(eStart);
        const std::int32_t sequence = ParseSequence(depth);
        m_nodes[start].next = sequence;
        return start;
    }

    std::int32_t ParseSequence(std::int32_t depth)
    {
        const std::int32_t first = ParseElement(depth);
        std::int32_t last = first;
        while (!AtEnd() && !std::strchr(")*+|", Peek()))
        {
            const std::int32_t element = ParseElement(depth);
            m_nodes[last].next = element;
            last = element;
        }
        return first;
    }

    std::int32_t ParseElement(std::int32_t depth)
    {
        const std::int32_t atom = ParseAtom(depth);
        std::uint32_t minimum = 0;
        std::uint32_t maximum = 0;
        switch (Peek())
        {
        case '*':
            ++m_position;
            maximum = kUnbounded;
            break;
        case '+':
            ++m_position;
            minimum = 1;
            maximum = kUnbounded;
            break;
        case '?':
            ++m_position;
            maximum = 1;
            break;
        case '{':
            ++m_position;
            ParseCounts(minimum, maximum);
            break;
        default:
            return atom;
        }
        return Add(eRepeat, atom, static_cast<std::int32_t>(((minimum & 0xFFFF) << 16) | (maximum & 0xFFFF)));
    }

    void ParseCounts(std::uint32_t& minimum, std::uint32_t& maximum)
    {
        if (!std::isdigit(static_cast<unsigned char>(Peek())))
        {
            SyntaxError("number expected");
        }
        minimum = ParseNumber();
        if (Peek() == '}')
        {
            ++m_position;
            maximum = minimum;
            return;
        }
        if (Peek() != ',')
        {
            SyntaxError(", or } expected");
        }
        ++m_position;
        maximum = std::isdigit(static_cast<unsigned char>(Peek())) ? ParseNumber() : kUnbounded;
        if (Peek() != '}')
        {
            SyntaxError("expected paren");
        }
        ++m_position;
    }

    std::uint32_t ParseNumber()
    {
        std::uint32_t value = 0;
        std::int32_t digits = 0;
        while (std::isdigit(static_cast<unsigned char>(Peek())))
        {
            if (++digits > kMaxDigits)
            {
                SyntaxError("overflow in numeric constant");
            }
            value = value * 10 + static_cast<std::uint32_t>(Take() - '0');
        }
        return value;
    }

    std::int32_t ParseAtom(std::int32_t depth)
    {
        const char c = Take();
        switch (c)
        {
        case '$':
            return Add(eEnd);
        case '.':
            return Add(eAny);
        case '(':
        {
            if (depth >= kMaxNesting)
            {
                SyntaxError("groups nested too deeply");
            }
            const std::int32_t group = Add(eGroup, -1, m_groups++);
            const std::int32_t list = ParseList(depth + 1);
            m_nodes[group].left = list;
            if (Peek() != ')')
            {
                SyntaxError("expected paren");
            }
            ++m_position;
            return group;
        }
        case '[':
            return ParseClass();
        case '\\':
            return ParseEscape();
        default:
            if (IsSpecial(c))
            {
                SyntaxError("letter expected");
            }
            return Add(static_cast<unsigned char>(c));
        }
    }

    std::int32_t ParseEscape()
    {
        const char c = Take();
        if (const char control = ControlFor(c))
        {
            return Add(static_cast<unsigned char>(control));
        }
        if (IsClassLetter(c))
        {
            return Add(eClassEscape, static_cast<unsigned char>(c));
        }
        return Add(static_cast<unsigned char>(c));
    }

    std::int32_t ParseClass()
    {
        std::int32_t kind = eClass;
        if (Peek() == '^')
        {
            ++m_position;
            kind = eNegatedClass;
        }
        const std::int32_t node = Add(kind);
        std::int32_t last = -1;
        const auto append = [&](std::int32_t member)
        {
            if (last < 0)
            {
                m_nodes[node].left = member;
            }
            else
            {
                m_nodes[last].next = member;
            }
            last = member;
        };
        bool first = true;
        for (;;)
        {
            if (AtEnd())
            {
                SyntaxError("expected paren");
            }
            if (!first && Peek() == ']')
            {
                ++m_position;
                return node;
            }
            std::int32_t member = -1;
            if (first && (Peek() == ']' || Peek() == '-'))
            {
                member = Add(static_cast<unsigned char>(Take()));
            }
            else
            {
                const char c = Take();
                if (c == '\\')
                {
                    if (AtEnd())
                    {
                        SyntaxError("expected paren");
                    }
                    member = ParseEscape();
                }
                else if (IsSpecial(c))
                {
                    SyntaxError("letter expected");
                }
                else
                {
                    member = Add(static_cast<unsigned char>(c));
                }
            }
            first = false;
            if (Peek() == '-')
            {
                ++m_position;
                if (m_nodes[member].kind == eClassEscape)
                {
                    SyntaxError("cannot use character classes in ranges");
                }
                const std::int32_t lower = m_nodes[member].kind;
                const std::int32_t upper = ParseRangeEnd();
                if (upper < lower)
                {
                    SyntaxError("invalid range");
                }
                m_nodes[member] = SNode{eRange, lower, upper, -1};
                append(member);
                if (Peek() == '-')
                {
                    ++m_position;
                    append(Add('-'));
                }
                continue;
            }
            append(member);
        }
    }

    std::int32_t ParseRangeEnd()
    {
        if (AtEnd())
        {
            SyntaxError("expected paren");
        }
        const char c = Take();
        if (c == '\\')
        {
            if (AtEnd())
            {
                SyntaxError("expected paren");
            }
            const char escaped = Take();
            const char control = ControlFor(escaped);
            return static_cast<unsigned char>(control ? control : escaped);
        }
        if (IsSpecial(c) || c == ']')
        {
            SyntaxError("letter expected");
        }
        return static_cast<unsigned char>(c);
    }

    const char* m_pattern;
    std::size_t m_position = 0;
    std::vector<SNode>& m_nodes;
    std::int32_t m_groups = 1;
};
} // namespace

struct CRegExp::SExpression
{
    const unsigned char* textEnd = nullptr;
    const unsigned char* textStart = nullptr;
    std::int32_t root = 0;
    std::vector<SNode> nodes;
    std::int32_t groupCount = 0;
    std::vector<SCapture> captures;
    std::int32_t recordedGroups = 0;
    std::uint64_t steps = 0;
    std::uint64_t stepLimit = 0;

    // The position after the node matched at p, or null when it does not match there. No node
    // consumes anything at the end of the text.
    const unsigned char* MatchNode(std::int32_t index, const unsigned char* p)
    {
        if (++steps > stepLimit)
        {
            throw NewError<CRegExpError>(nullptr, kFile, __LINE__,
                                         "The regular expression took more than %llu steps on this text and "
                                         "was stopped.",
                                         static_cast<unsigned long long>(stepLimit));
        }
        const SNode node = nodes[static_cast<std::size_t>(index)];
        if (node.kind < eAny)
        {
            return p < textEnd && *p == node.kind ? p + 1 : nullptr;
        }
        switch (node.kind)
        {
        case eAny:
            return p < textEnd ? p + 1 : nullptr;
        case eStart:
            return p == textStart ? p : nullptr;
        case eEnd:
            return p == textEnd ? p : nullptr;
        case eClass:
        case eNegatedClass:
            if (p < textEnd && InClass(node.left, *p) == (node.kind == eClass))
            {
                return p + 1;
            }
            return nullptr;
        case eClassEscape:
            return p < textEnd && InEscapeClass(node.left, *p) ? p + 1 : nullptr;
        case eGroup:
            return MatchGroup(node, p);
        case eAlternation:
            return MatchAlternation(index, p);
        case eRepeat:
            return MatchRepeat(node, p);
        default:
            return nullptr;
        }
    }

    const unsigned char* MatchSequence(std::int32_t index, const unsigned char* p)
    {
        for (; index >= 0 && p; index = nodes[static_cast<std::size_t>(index)].next)
        {
            p = MatchNode(index, p);
        }
        return p;
    }

    const unsigned char* MatchGroup(const SNode& node, const unsigned char* p)
    {
        const std::int32_t group = node.right;
        SCapture& capture = captures[static_cast<std::size_t>(group)];
        const bool records = group == recordedGroups;
        if (records)
        {
            capture = SCapture{p, 0};
            ++recordedGroups;
        }
        const unsigned char* end = MatchSequence(node.left, p);
        // Only the visit that recorded the group may change its entry: a failing later round of a
        // repeated group must not wipe the capture of a round that matched.
        if (records)
        {
            capture = end ? SCapture{p, static_cast<std::size_t>(end - p)} : SCapture{};
        }
        return end;
    }

    const unsigned char* MatchAlternation(std::int32_t index, const unsigned char* p)
    {
        while (nodes[static_cast<std::size_t>(index)].kind == eAlternation)
        {
            const SNode& node = nodes[static_cast<std::size_t>(index)];
            if (const unsigned char* end = MatchSequence(node.left, p))
            {
                return end;
            }
            index = node.right;
        }
        return MatchSequence(index, p);
    }

    const unsigned char* MatchRepeat(const SNode& node, const unsigned char* p)
    {
        const auto bounds = static_cast<std::uint32_t>(node.right);
        const std::uint32_t minimum = bounds >> 16;
        const std::uint32_t maximum = bounds & 0xFFFF;
        const std::uint32_t rounds = maximum == kUnbounded ? kUnboundedRounds : maximum;
        std::uint32_t count = 0;
        while (count < rounds && p < textEnd)
        {
            const unsigned char* end = MatchNode(node.left, p);
            if (!end)
            {
                break;
            }
            ++count;
            if (end == p)
            {
                // Every further round would match the same empty text at the same place.
                count = rounds;
                break;
            }
            p = end;
        }
        return count >= minimum ? p : nullptr;
    }

    bool InClass(std::int32_t member, unsigned char c) const
    {
        for (; member >= 0; member = nodes[static_cast<std::size_t>(member)].next)
        {
            const SNode& node = nodes[static_cast<std::size_t>(member)];
            if ((node.kind < eAny && node.kind == c) ||
                (node.kind == eClassEscape && InEscapeClass(node.left, c)) ||
                (node.kind == eRange && node.left <= c && c <= node.right))
            {
                return true;
            }
        }
        return false;
    }
};

CRegExp::CRegExp(const char* pattern)
{
    try
    {
        VALIDATE_POINTER_VX_v2(pattern, 0);
        auto expression = std::make_unique<SExpression>();
        try
        {
            CCompiler compiler(pattern, expression->nodes);
            expression->groupCount = compiler.Compile();
            expression->captures.assign(static_cast<std::size_t>(expression->groupCount), SCapture{});
        }
        catch (...)
        {
            throw WrapCurrentError<CRegExpError>(kFile, __LINE__, "Failed to compile regular expression.");
        }
        m_expression = std::move(expression);
    }
    catch (...)
    {
        CError::LogAndDelete(WrapCurrentError<CRegExpError>(
            kFile, __LINE__,
            FormatText("Tried to compile a regular expression with pattern \"%s\" in method CRegExp()",
                       pattern ? pattern : "")
                .c_str()));
    }
}

CRegExp::~CRegExp() = default;

bool CRegExp::Match(const char* text)
{
    try
    {
        if (!m_expression)
        {
            throw NewError<CRegExpError>(nullptr, kFile, __LINE__,
                                         "Regular expression never properly compiled.");
        }
        VALIDATE_POINTER_VX_v2(text, 0);
        SExpression& expression = *m_expression;
        const std::size_t length = std::strlen(text);
        expression.textStart = reinterpret_cast<const unsigned char*>(text);
        expression.textEnd = expression.textStart + length;
        std::fill(expression.captures.begin(), expression.captures.end(), SCapture{});
        expression.recordedGroups = 0;
        expression.steps = 0;
        const std::uint64_t cells = (std::uint64_t{length} + 1) * expression.nodes.size();
        const std::uint64_t maxCells =
            (std::numeric_limits<std::uint64_t>::max() - kBaseSteps) / kStepsPerNodeAndPosition;
        expression.stepLimit = kBaseSteps + std::min(cells, maxCells) * kStepsPerNodeAndPosition;
        return expression.MatchNode(expression.root, expression.textStart) == expression.textEnd;
    }
    catch (...)
    {
        throw WrapCurrentError<CRegExpError>(
            kFile, __LINE__,
            FormatText("Tried to match against comparison \"%s\" in method Match()", text ? text : "")
                .c_str());
    }
}

std::uint32_t CRegExp::GetSnippetCount() const
{
    try
    {
        if (!m_expression)
        {
            throw NewError<CRegExpError>(nullptr, kFile, __LINE__,
                                         "Regular expression never properly compiled.");
        }
        return static_cast<std::uint32_t>(m_expression->groupCount);
    }
    catch (...)
    {
        throw WrapCurrentError<CRegExpError>(
            kFile, __LINE__, "Tried to get the total # of snippets extracted in method GetSnippetCount()");
    }
}

void CRegExp::GetSnippetAtIndex(std::int32_t index, IText& snippet) const
{
    try
    {
        if (!m_expression)
        {
            throw NewError<CRegExpError>(nullptr, kFile, __LINE__,
                                         "Regular expression never properly compiled.");
        }
        if (index < 0 || index >= m_expression->groupCount)
        {
            snippet.Empty();
            return;
        }
        const SCapture& capture = m_expression->captures[static_cast<std::size_t>(index)];
        if (!capture.start || capture.length == 0)
        {
            // A length of 0 must not reach SetText, which reads it as "the whole text".
            snippet.Empty();
            return;
        }
        snippet.SetText(reinterpret_cast<const char*>(capture.start), std::min(capture.length, kMaxSnippet));
    }
    catch (...)
    {
        throw WrapCurrentError<CRegExpError>(
            kFile, __LINE__,
            FormatText("Tried to get the snippet at index %d in method GetSnippetAtIndex()", index).c_str());
    }
}
