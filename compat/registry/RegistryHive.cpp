#include "compat/registry/RegistryHive.h"

#include <cstdio>

namespace
{
constexpr std::string_view kHeader = "Orvelle Registry 1";
constexpr std::size_t kMaxKeyName = 255;
constexpr std::size_t kMaxValueName = 16383;
constexpr std::size_t kMaxDepth = 512;

bool IsControl(unsigned char c)
{
    return c < 0x20 || c == 0x7F;
}

bool EqualFolded(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
    {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i)
    {
        char x = a[i];
        char y = b[i];
        if (x >= 'A' && x <= 'Z')
        {
            x = static_cast<char>(x - 'A' + 'a');
        }
        if (y >= 'A' && y <= 'Z')
        {
            y = static_cast<char>(y - 'A' + 'a');
        }
        if (x != y)
        {
            return false;
        }
    }
    return true;
}

void AppendQuoted(std::string& out, std::string_view text)
{
    out += '"';
    for (char ch : text)
    {
        unsigned char c = static_cast<unsigned char>(ch);
        switch (ch)
        {
        case '\\':
            out += "\\\\";
            break;
        case '"':
            out += "\\\"";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        default:
            if (IsControl(c))
            {
                char buffer[8];
                std::snprintf(buffer, sizeof buffer, "\\x%02X", c);
                out += buffer;
            }
            else
            {
                out += ch;
            }
        }
    }
    out += '"';
}

int HexDigit(char c)
{
    if (c >= '0' && c <= '9')
    {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f')
    {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F')
    {
        return c - 'A' + 10;
    }
    return -1;
}

// Reads a quoted string at `pos`; leaves `pos` after the closing quote.
bool ReadQuoted(std::string_view line, std::size_t& pos, std::string& out)
{
    if (pos >= line.size() || line[pos] != '"')
    {
        return false;
    }
    ++pos;
    while (pos < line.size())
    {
        char c = line[pos++];
        if (c == '"')
        {
            return true;
        }
        if (c != '\\')
        {
            out += c;
            continue;
        }
        if (pos >= line.size())
        {
            return false;
        }
        char e = line[pos++];
        switch (e)
        {
        case '\\':
            out += '\\';
            break;
        case '"':
            out += '"';
            break;
        case 'n':
            out += '\n';
            break;
        case 'r':
            out += '\r';
            break;
        case 't':
            out += '\t';
            break;
        case 'x':
        {
            if (pos + 2 > line.size())
            {
                return false;
            }
            int high = HexDigit(line[pos]);
            int low = HexDigit(line[pos + 1]);
            if (high < 0 || low < 0)
            {
                return false;
            }
            out += static_cast<char>(high * 16 + low);
            pos += 2;
            break;
        }
        default:
            return false;
        }
    }
    return false;
}

bool ParseValueLine(std::string_view line, std::string& name, CRegistryValue& value)
{
    std::size_t pos = 0;
    if (line[0] == '@')
    {
        pos = 1;
    }
    else if (!ReadQuoted(line, pos, name) || !CRegistryHive::IsValidValueName(name))
    {
        return false;
    }
    if (pos >= line.size() || line[pos] != '=')
    {
        return false;
    }
    ++pos;
    if (pos < line.size() && line[pos] == '"')
    {
        std::string text;
        if (!ReadQuoted(line, pos, text) || pos != line.size() || !CRegistryHive::IsValidString(text))
        {
            return false;
        }
        value = CRegistryValue::String(std::move(text));
        return true;
    }
    constexpr std::string_view kDWord = "dword:";
    if (line.substr(pos, kDWord.size()) != kDWord || line.size() - pos - kDWord.size() != 8)
    {
        return false;
    }
    std::uint32_t number = 0;
    for (std::size_t i = pos + kDWord.size(); i < line.size(); ++i)
    {
        int digit = HexDigit(line[i]);
        if (digit < 0)
        {
            return false;
        }
        number = number * 16 + static_cast<std::uint32_t>(digit);
    }
    value = CRegistryValue::DWord(number);
    return true;
}

void SerializeKey(const CRegistryHive::CKey& key, const std::string& path, bool isRoot, std::string& out)
{
    if (!isRoot || !key.Values().empty())
    {
        out += '[';
        out += path;
        out += "]\n";
    }
    for (const CRegistryHive::SValue& value : key.Values())
    {
        if (value.name.empty())
        {
            out += '@';
        }
        else
        {
            AppendQuoted(out, value.name);
        }
        out += '=';
        if (value.value.Type() == ERegistryType::DWord)
        {
            char buffer[16];
            std::snprintf(buffer, sizeof buffer, "dword:%08x", static_cast<unsigned>(value.value.Number()));
            out += buffer;
        }
        else
        {
            AppendQuoted(out, value.value.Text());
        }
        out += '\n';
    }
    for (std::size_t i = 0; i < key.SubKeyCount(); ++i)
    {
        const CRegistryHive::CKey* sub = key.SubKeyAt(i);
        SerializeKey(*sub, isRoot ? sub->Name() : path + "\\" + sub->Name(), false, out);
    }
}
} // namespace

CRegistryHive::CKey::CKey(const CKey& other) : m_name(other.m_name), m_values(other.m_values)
{
    for (const auto& [folded, sub] : other.m_subKeys)
    {
        m_subKeys.emplace(folded, std::make_unique<CKey>(*sub));
    }
}

const CRegistryHive::SValue* CRegistryHive::CKey::FindValue(std::string_view name) const
{
    for (const SValue& value : m_values)
    {
        if (EqualFolded(value.name, name))
        {
            return &value;
        }
    }
    return nullptr;
}

void CRegistryHive::CKey::SetValue(std::string_view name, CRegistryValue value)
{
    for (SValue& existing : m_values)
    {
        if (EqualFolded(existing.name, name))
        {
            existing.value = std::move(value);
            return;
        }
    }
    m_values.push_back({std::string(name), std::move(value)});
}

bool CRegistryHive::CKey::DeleteValue(std::string_view name)
{
    for (auto it = m_values.begin(); it != m_values.end(); ++it)
    {
        if (EqualFolded(it->name, name))
        {
            m_values.erase(it);
            return true;
        }
    }
    return false;
}

const CRegistryHive::CKey* CRegistryHive::CKey::SubKeyAt(std::size_t index) const
{
    if (index >= m_subKeys.size())
    {
        return nullptr;
    }
    auto it = m_subKeys.begin();
    std::advance(it, static_cast<std::ptrdiff_t>(index));
    return it->second.get();
}

CRegistryHive::CKey* CRegistryHive::CKey::FindSubKey(std::string_view name)
{
    auto it = m_subKeys.find(Fold(name));
    return it == m_subKeys.end() ? nullptr : it->second.get();
}

const CRegistryHive::CKey* CRegistryHive::CKey::FindSubKey(std::string_view name) const
{
    auto it = m_subKeys.find(Fold(name));
    return it == m_subKeys.end() ? nullptr : it->second.get();
}

CRegistryHive::CKey& CRegistryHive::CKey::FindOrAddSubKey(std::string_view name)
{
    std::unique_ptr<CKey>& slot = m_subKeys[Fold(name)];
    if (!slot)
    {
        slot = std::make_unique<CKey>(std::string(name));
    }
    return *slot;
}

bool CRegistryHive::CKey::DeleteSubKey(std::string_view name)
{
    return m_subKeys.erase(Fold(name)) > 0;
}

CRegistryHive::CKey* CRegistryHive::Find(const std::vector<std::string>& path)
{
    CKey* key = &m_root;
    for (const std::string& name : path)
    {
        key = key->FindSubKey(name);
        if (key == nullptr)
        {
            return nullptr;
        }
    }
    return key;
}

const CRegistryHive::CKey* CRegistryHive::Find(const std::vector<std::string>& path) const
{
    return const_cast<CRegistryHive*>(this)->Find(path);
}

CRegistryHive::CKey& CRegistryHive::FindOrCreate(const std::vector<std::string>& path)
{
    CKey* key = &m_root;
    for (const std::string& name : path)
    {
        key = &key->FindOrAddSubKey(name);
    }
    return *key;
}

ERegistryResult CRegistryHive::Parse(std::string_view text, CRegistryHive& hive)
{
    SParseProblem ignored;
    return Parse(text, hive, ignored);
}

ERegistryResult CRegistryHive::Parse(std::string_view text, CRegistryHive& hive, SParseProblem& problem)
{
    CRegistryHive parsed;
    CKey* current = nullptr;
    bool headerSeen = false;
    std::size_t start = 0;
    std::size_t number = 0;
    auto refuse = [&](const char* what)
    {
        problem.line = number;
        problem.what = what;
        return ERegistryResult::BadDatabase;
    };
    while (start < text.size())
    {
        ++number;
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos)
        {
            end = text.size();
        }
        std::string_view line = text.substr(start, end - start);
        start = end + 1;
        if (!line.empty() && line.back() == '\r')
        {
            line.remove_suffix(1);
        }
        if (line.empty() || line[0] == ';')
        {
            continue;
        }
        if (!headerSeen)
        {
            if (line != kHeader)
            {
                return refuse("the first line is not the hive header");
            }
            headerSeen = true;
            continue;
        }
        if (line[0] == '[')
        {
            std::vector<std::string> names;
            if (line.back() != ']' || line.size() < 2 ||
                SplitPath(line.substr(1, line.size() - 2), names) != ERegistryResult::Success)
            {
                return refuse("a key line that names no valid key");
            }
            current = &parsed.FindOrCreate(names);
            continue;
        }
        if (line[0] != '@' && line[0] != '"')
        {
            return refuse("a line that is neither a key nor a value");
        }
        if (current == nullptr)
        {
            return refuse("a value before the first key line");
        }
        std::string name;
        CRegistryValue value;
        if (!ParseValueLine(line, name, value))
        {
            return refuse("a value line that cannot be read");
        }
        current->SetValue(name, std::move(value));
    }
    if (!headerSeen && !text.empty())
    {
        number = 0;
        return refuse("no hive header");
    }
    hive.m_root.m_values = std::move(parsed.m_root.m_values);
    hive.m_root.m_subKeys = std::move(parsed.m_root.m_subKeys);
    return ERegistryResult::Success;
}

std::string CRegistryHive::Serialize() const
{
    std::string out(kHeader);
    out += '\n';
    SerializeKey(m_root, std::string(), true, out);
    return out;
}

ERegistryResult CRegistryHive::SplitPath(std::string_view path, std::vector<std::string>& names)
{
    names.clear();
    std::size_t start = 0;
    while (start <= path.size())
    {
        std::size_t end = path.find('\\', start);
        if (end == std::string_view::npos)
        {
            end = path.size();
        }
        std::string_view name = path.substr(start, end - start);
        start = end + 1;
        if (name.empty())
        {
            continue;
        }
        if (name.size() > kMaxKeyName || names.size() >= kMaxDepth)
        {
            return ERegistryResult::InvalidParameter;
        }
        for (char c : name)
        {
            if (IsControl(static_cast<unsigned char>(c)))
            {
                return ERegistryResult::InvalidParameter;
            }
        }
        names.emplace_back(name);
    }
    if (names.empty() && !path.empty())
    {
        return ERegistryResult::InvalidParameter;
    }
    return ERegistryResult::Success;
}

bool CRegistryHive::IsValidValueName(std::string_view name)
{
    return name.size() <= kMaxValueName && name.find('\0') == std::string_view::npos;
}

bool CRegistryHive::IsValidString(std::string_view text)
{
    return text.find('\0') == std::string_view::npos;
}

std::string CRegistryHive::Fold(std::string_view name)
{
    std::string folded(name);
    for (char& c : folded)
    {
        if (c >= 'A' && c <= 'Z')
        {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return folded;
}
