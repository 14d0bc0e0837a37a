// Interned names beside std::unordered_set<std::string> of the same 10,000
// texts: creating them (each text registered anew), looking them up (a name
// of a text already registered; find() in the set) and releasing them (each
// record's last holder; erase() from the set). Items per second are texts.

#include <benchmark/benchmark.h>

#include <string>
#include <unordered_set>
#include <vector>

#include "foundation/text/name.h"

namespace
{
// Every benchmark here counts this many texts per iteration, so items per second are texts.
constexpr int kTexts = 10000;

const std::vector<std::string>& texts()
{
    // Built once on first call; `i * 7919` keeps the 10,000 texts distinct, the largest being
    // 79,184,081, well within int.
    static const std::vector<std::string> all = []
    {
        std::vector<std::string> made;
        for (int i = 0; i < kTexts; ++i)
            made.push_back("entity_property_" + std::to_string(i * 7919));
        return made;
    }();
    return all;
}

// Appends to `names` without clearing it, so callers clear between rounds to stay within the
// reserved 10,000.
void makeNames(std::vector<cFxName<char>>& names)
{
    for (const std::string& text : texts())
        names.emplace_back(text.c_str());
}

void BM_NameCreate(benchmark::State& state)
{
    std::vector<cFxName<char>> names;
    names.reserve(kTexts);
    for (auto _ : state)
    {
        makeNames(names);
        // Clearing is untimed and leaves no holder, so the next round registers every text anew.
        state.PauseTiming();
        names.clear();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kTexts);
}

void BM_NameLookUp(benchmark::State& state)
{
    // `held` keeps every text registered for the whole run, so the timed `makeNames` below finds
    // existing records instead of creating them.
    std::vector<cFxName<char>> held;
    held.reserve(kTexts);
    makeNames(held);
    std::vector<cFxName<char>> names;
    names.reserve(kTexts);
    for (auto _ : state)
    {
        makeNames(names);
        state.PauseTiming();
        // Only this round's holders go; `held` keeps the records alive.
        names.clear();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kTexts);
}

void BM_NameRelease(benchmark::State& state)
{
    std::vector<cFxName<char>> names;
    names.reserve(kTexts);
    for (auto _ : state)
    {
        state.PauseTiming();
        // Creation is untimed; each name in `names` is its record's only holder, so the timed
        // clear releases every record.
        makeNames(names);
        state.ResumeTiming();
        names.clear();
    }
    state.SetItemsProcessed(state.iterations() * kTexts);
}

void BM_SetInsert(benchmark::State& state)
{
    std::unordered_set<std::string> set;
    for (auto _ : state)
    {
        for (const std::string& text : texts())
            set.insert(text);
        state.PauseTiming();
        set.clear();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kTexts);
}

void BM_SetFind(benchmark::State& state)
{
    // Built from the same texts, so every find in the loop hits.
    const std::unordered_set<std::string> set(texts().begin(), texts().end());
    for (auto _ : state)
    {
        for (const std::string& text : texts())
            benchmark::DoNotOptimize(set.find(text));
    }
    state.SetItemsProcessed(state.iterations() * kTexts);
}

void BM_SetErase(benchmark::State& state)
{
    std::unordered_set<std::string> set;
    for (auto _ : state)
    {
        state.PauseTiming();
        // Refilling is untimed; only the erases are measured.
        set.insert(texts().begin(), texts().end());
        state.ResumeTiming();
        for (const std::string& text : texts())
            set.erase(text);
    }
    state.SetItemsProcessed(state.iterations() * kTexts);
}

} // namespace

// Each name case runs beside its set counterpart.
BENCHMARK(BM_NameCreate);
BENCHMARK(BM_SetInsert);
BENCHMARK(BM_NameLookUp);
BENCHMARK(BM_SetFind);
BENCHMARK(BM_NameRelease);
BENCHMARK(BM_SetErase);
