#include "components/vxmodel/CTea.h"

#include "components/vxmodel/StoreSecrets.h"

CTea::CTea() : m_key(StoreTeaKey())
{
}

CTea::CTea(const Key& key) : m_key(key)
{
}

void CTea::Encipher(const std::uint32_t in[2], std::uint32_t out[2]) const
{
    std::uint32_t y = in[0];
    std::uint32_t z = in[1];
    std::uint32_t sum = 0;
    for (std::uint32_t round = 0; round < m_rounds; ++round)
    {
        sum += m_delta;
        y += ((z << 4) + m_key[0]) ^ (z + sum) ^ ((z >> 5) + m_key[1]);
        z += ((y << 4) + m_key[2]) ^ (y + sum) ^ ((y >> 5) + m_key[3]);
    }
    out[0] = y;
    out[1] = z;
}

void CTea::Decipher(const std::uint32_t in[2], std::uint32_t out[2]) const
{
    std::uint32_t y = in[0];
    std::uint32_t z = in[1];
    std::uint32_t sum = m_delta * m_rounds;
    for (std::uint32_t round = 0; round < m_rounds; ++round)
    {
        z -= ((y << 4) + m_key[2]) ^ (y + sum) ^ ((y >> 5) + m_key[3]);
        y -= ((z << 4) + m_key[0]) ^ (z + sum) ^ ((z >> 5) + m_key[1]);
        sum -= m_delta;
    }
    out[0] = y;
    out[1] = z;
}
