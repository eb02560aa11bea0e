// Dict against std::unordered_map and std::map: lookups and inserts with short
// text keys (setting and asset names) and with 32-bit character keys (a font's
// glyph table looked up for every character of a text).

#include <ostrel/container/dict.h>

#include <benchmark/benchmark.h>

#include <cstdint>
#include <map>
#include <random>
#include <string>
#include <unordered_map>
#include <vector>

#include "ratio_report.h"

namespace {

using ostrel::Dict;

// Names like "window.width", "shader.blur3.radius": shared prefixes, 5 to 24 bytes.
std::vector<std::string> textKeys(std::size_t n) {
    // Each table has eight entries, matching the rng() % 8 picks below.
    static const char* const heads[] = {"window", "shader", "texture", "font",
                                        "input",  "scene",  "audio",   "gl"};
    static const char* const parts[] = {"width",   "height", "path", "size",
                                        "enabled", "radius", "name", "scale"};
    // The fixed seed yields the same key list every call, so every map type is timed on identical
    // keys.
    std::mt19937 rng(7);
    std::vector<std::string> keys;
    std::unordered_map<std::string, int> seen;
    while (keys.size() < n) {
        std::string k = heads[rng() % 8];
        k += '.';
        k += parts[rng() % 8];
        // The numeric suffix ranges over 0..n, giving 8 × 8 × (n + 1) possible keys, which is
        // always at least n. For n = 100 that is 6464 candidates for 100 keys, so the loop
        // terminates.
        k += std::to_string(rng() % (n + 1));
        // Keys that were already produced are dropped, so the result holds exactly n distinct keys
        // and each insert below adds a new entry.
        if (seen.emplace(k, 0).second) keys.push_back(k);
    }
    return keys;
}

// ASCII, Latin-1 and Cyrillic: the characters of a Western or Russian font.
std::vector<char32_t> glyphKeys() {
    // The three ranges give 95 + 96 + 96 = 287 keys, with the 95 printable ASCII characters first.
    std::vector<char32_t> keys;
    for (char32_t c = 32; c < 127; ++c) keys.push_back(c);
    for (char32_t c = 160; c < 256; ++c) keys.push_back(c);
    for (char32_t c = 0x400; c < 0x460; ++c) keys.push_back(c);
    return keys;
}

// A text to draw: mostly ASCII with some accented and Cyrillic letters.
std::vector<char32_t> glyphText(const std::vector<char32_t>& keys) {
    std::mt19937 rng(11);
    std::vector<char32_t> text;
    for (int i = 0; i < 4096; ++i) {
        const unsigned r = rng() % 100;
        // About 85% of characters are drawn from keys[0..94], the ASCII block. The rest come from
        // all 287, so some of those are ASCII too. Every character drawn is a key of the table.
        text.push_back(r < 85 ? keys[rng() % 95] : keys[rng() % keys.size()]);
    }
    return text;
}

// Ten 4-byte fields, so each map entry carries a 40-byte value rather than an int.
struct Glyph {
    float advance = 0, bearingX = 0, bearingY = 0, width = 0, height = 0;
    float u0 = 0, v0 = 0, u1 = 0, v1 = 0;
    std::uint32_t page = 0;
};

// Dict entries are stored with set, the standard maps with emplace. Emplace leaves an existing key
// unchanged, but the generated keys never repeat.
template <class V, class K>
void put(Dict<V, K>& d, const auto& key, V v) {
    d.set(key, v);
}
template <class M, class V>
void put(M& m, const auto& key, V v) {
    m.emplace(key, v);
}

// The get overloads return a pointer to the stored value, or null for the standard maps when the
// key is absent.
template <class V, class K>
const V* get(Dict<V, K>& d, const auto& key) {
    return d.lookup(key);
}
template <class M>
const typename M::mapped_type* get(M& m, const auto& key) {
    auto it = m.find(key);
    return it == m.end() ? nullptr : &it->second;
}

template <class Map>
void textLookup(benchmark::State& state) {
    const auto keys = textKeys(static_cast<std::size_t>(state.range(0)));
    Map m;
    // Each key maps to its position in the list, for example keys[3] → 3.
    for (std::size_t i = 0; i < keys.size(); ++i) put(m, keys[i], static_cast<int>(i));
    std::int64_t sum = 0;
    for (auto _ : state) {
        // The result is dereferenced unchecked because every looked-up key was inserted above. sum
        // accumulates across all iterations and is published once after the loop.
        for (const std::string& k : keys) sum += *get(m, k);
    }
    benchmark::DoNotOptimize(sum);
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

template <class Map>
void textInsert(benchmark::State& state) {
    const auto keys = textKeys(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) {
        // The map is built and torn down inside the timed loop, so insert timings include
        // allocation and destruction.
        Map m;
        for (std::size_t i = 0; i < keys.size(); ++i) put(m, keys[i], static_cast<int>(i));
        // Looking up keys[0] after filling keeps the map's contents from being optimised away.
        benchmark::DoNotOptimize(get(m, keys[0]));
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

template <class Map>
void glyphLookup(benchmark::State& state) {
    const auto keys = glyphKeys();
    const auto text = glyphText(keys);
    Map m;
    // Only advance is set, to the code point, for example 'A' → 65.0f. The rest of each Glyph
    // stays zero.
    for (char32_t c : keys) put(m, c, Glyph{static_cast<float>(c)});
    float sum = 0;
    for (auto _ : state) {
        for (char32_t c : text) sum += get(m, c)->advance;
    }
    benchmark::DoNotOptimize(sum);
    // Items are characters drawn, 4096 per iteration.
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(text.size()));
}

template <class Map>
void glyphInsert(benchmark::State& state) {
    const auto keys = glyphKeys();
    for (auto _ : state) {
        Map m;
        for (char32_t c : keys) put(m, c, Glyph{static_cast<float>(c)});
        benchmark::DoNotOptimize(get(m, keys[0]));
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(keys.size()));
}

void registerAll() {
    using Text = Dict<int>;
    using TextHash = std::unordered_map<std::string, int>;
    using TextTree = std::map<std::string, int>;
    using Glyphs = Dict<Glyph, char32_t>;
    using GlyphHash = std::unordered_map<char32_t, Glyph>;
    using GlyphTree = std::map<char32_t, Glyph>;
    // The text benchmarks run with 100 and with 10000 keys. The glyph benchmarks take no argument
    // because their table is always the 287 fixed characters.
    auto sizes = [](benchmark::internal::Benchmark* b) { b->Arg(100)->Arg(10000); };
    sizes(benchmark::RegisterBenchmark("text-lookup/Dict", textLookup<Text>));
    sizes(benchmark::RegisterBenchmark("text-lookup/std::unordered_map", textLookup<TextHash>));
    sizes(benchmark::RegisterBenchmark("text-lookup/std::map", textLookup<TextTree>));
    sizes(benchmark::RegisterBenchmark("text-insert/Dict", textInsert<Text>));
    sizes(benchmark::RegisterBenchmark("text-insert/std::unordered_map", textInsert<TextHash>));
    sizes(benchmark::RegisterBenchmark("text-insert/std::map", textInsert<TextTree>));
    benchmark::RegisterBenchmark("glyph-lookup/Dict", glyphLookup<Glyphs>);
    benchmark::RegisterBenchmark("glyph-lookup/std::unordered_map", glyphLookup<GlyphHash>);
    benchmark::RegisterBenchmark("glyph-lookup/std::map", glyphLookup<GlyphTree>);
    benchmark::RegisterBenchmark("glyph-insert/Dict", glyphInsert<Glyphs>);
    benchmark::RegisterBenchmark("glyph-insert/std::unordered_map", glyphInsert<GlyphHash>);
    benchmark::RegisterBenchmark("glyph-insert/std::map", glyphInsert<GlyphTree>);
}

}  // namespace

int main(int argc, char** argv) {
    registerAll();
    return ostrel::bench::runWithRatios(argc, argv);
}
