#pragma once
// Seeded mutation of a valid input: bit flips, bytes set to edge values,
// slices cut, repeated or inserted, and truncation. A small number of steps
// keeps most inputs near the valid one, where a parser goes deepest.
#include <cstdint>
#include <random>
#include <string>
#include <vector>

class SoakMutator {
public:
    explicit SoakMutator(uint64_t seed) : m_rng(seed) {}

    uint64_t Next() { return m_rng(); }
    uint32_t Below(uint32_t bound) { return bound ? static_cast<uint32_t>(m_rng() % bound) : 0; }

    template <typename Bytes>
    Bytes Mutate(Bytes input)
    {
        const uint32_t steps = 1 + Below(4);
        for (uint32_t s = 0; s < steps; ++s)
            Step(input);
        return input;
    }

private:
    template <typename Bytes>
    void Step(Bytes& b)
    {
        using Unit = typename Bytes::value_type;
        constexpr uint8_t kEdges[] = {0x00, 0xFF, 0x7F, 0x80, 0x01, '"', '<', '>', '{', '[', '\\'};
        const size_t at = b.empty() ? 0 : Below(static_cast<uint32_t>(b.size()));
        switch (Below(7)) {
            case 0:
                if (!b.empty())
                    b[at] = static_cast<Unit>(b[at] ^ static_cast<Unit>(1u << Below(8)));
                break;
            case 1:
                if (!b.empty())
                    b[at] = static_cast<Unit>(kEdges[Below(sizeof kEdges)]);
                break;
            case 2:
                b.erase(b.begin() + static_cast<std::ptrdiff_t>(at),
                        b.begin() + static_cast<std::ptrdiff_t>(std::min(b.size(), at + 1 + Below(16))));
                break;
            case 3: {
                const size_t length = std::min<size_t>(b.size() - at, 1 + Below(32));
                const Bytes slice(b.begin() + static_cast<std::ptrdiff_t>(at),
                                  b.begin() + static_cast<std::ptrdiff_t>(at + length));
                b.insert(b.begin() + static_cast<std::ptrdiff_t>(Below(static_cast<uint32_t>(b.size() + 1))),
                         slice.begin(), slice.end());
                break;
            }
            case 4:
                b.insert(b.begin() + static_cast<std::ptrdiff_t>(at), static_cast<Unit>(m_rng()));
                break;
            case 5:
                b.resize(at);
                break;
            default:  // a little-endian 32-bit edge value over four bytes
                if (b.size() >= 4) {
                    constexpr uint32_t kWords[] = {0, 0xFFFFFFFF, 0x7FFFFFFF, 0x80000000, 0x10000, 0xFFFF};
                    const uint32_t word = kWords[Below(std::size(kWords))];
                    const size_t start = std::min(at, b.size() - 4);
                    for (size_t i = 0; i < 4; ++i)
                        b[start + i] = static_cast<Unit>((word >> (8 * i)) & 0xFF);
                }
                break;
        }
    }

    std::mt19937_64 m_rng;
};
