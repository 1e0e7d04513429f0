// Learned sizes are read from disk whenever a window is admitted, and settings are re-read
// every second; these measure what such a read costs.

#include "Platform/InMemoryPreferences.h"
#include "SashwrightStore/MinimumSizeStore.h"
#include "SashwrightStore/SettingsStore.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace sashwright {
namespace {

namespace fs = std::filesystem;

// A store file with `count` learned applications in a fresh temporary directory.
class StoreFile {
public:
    explicit StoreFile(int count) {
        std::string pattern = (fs::temp_directory_path() / "sashwright-bench-XXXXXX").string();
        // mkdtemp replaces the trailing X's inside the buffer itself, so the created directory's
        // name is read back from `pattern` afterwards.
        if (::mkdtemp(pattern.data()) != nullptr) {
            directory_ = pattern;
        }
        MinimumSizeStore::Entries entries;
        // Keys are distinct per index, so `count` entries result; entry i gets width 400 + i and
        // height 300, e.g. app9 in a store of ten is 409 by 300.
        for (int i = 0; i < count; ++i) {
            entries["org.example.app" + std::to_string(i)] = {400.0 + i, 300,
                                                              "Application " + std::to_string(i)};
        }
        // The file is written once, before timing starts, so the measured loops only read or
        // replace it.
        AtomicFile::write(store().url(), MinimumSizeStore::encode(entries));
    }
    ~StoreFile() {
        // The error_code overload keeps the destructor from throwing if removal fails.
        std::error_code ignored;
        fs::remove_all(directory_, ignored);
    }
    MinimumSizeStore store() const { return MinimumSizeStore(directory_ / "minimum-sizes.json"); }

private:
    fs::path directory_;
};

void BM_MinimumSizeLookup(benchmark::State& state) {
    StoreFile file(static_cast<int>(state.range(0)));
    const auto store = file.store();
    for (auto _ : state) {
        // app0 exists for every argument given, so each lookup finds an entry while the file grows
        // from 10 to 1000 entries.
        benchmark::DoNotOptimize(store.minimum("org.example.app0"));
    }
}
BENCHMARK(BM_MinimumSizeLookup)->Arg(10)->Arg(100)->Arg(1000);

void BM_MinimumSizeLearnRewrite(benchmark::State& state) {
    StoreFile file(static_cast<int>(state.range(0)));
    const auto store = file.store();
    // The width rises by one per iteration (1001, 1002, …), so no two learn calls pass the same
    // size.
    double width = 1000;
    for (auto _ : state) {
        benchmark::DoNotOptimize(store.learn({width += 1, 10}, "org.example.app0"));
    }
}
BENCHMARK(BM_MinimumSizeLearnRewrite)->Arg(10)->Arg(100);

void BM_SettingsRead(benchmark::State& state) {
    InMemoryPreferences domain;
    // The gap value carries surrounding spaces, so each read goes through whatever trimming the
    // settings parser does.
    domain.set("gap", " 12 ");
    domain.set("border", "active");
    domain.set("borderColor", "#12ab9f");
    domain.set("appearance", "dark");
    const SettingsStore store(domain);
    for (auto _ : state) {
        benchmark::DoNotOptimize(store.read());
    }
}
BENCHMARK(BM_SettingsRead);

} // namespace
} // namespace sashwright
