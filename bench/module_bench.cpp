// What a host pays to open the module: dlopen, entry init, factory, and back.
#include "host/hostlib.h"

#include <benchmark/benchmark.h>

static void moduleLoad(benchmark::State& state) {
    for (auto _ : state) {
        zh::Module m;
        std::string err;
        if (!zh::load(m, ZV_MODULE_PATH, err)) {
            state.SkipWithError(err.c_str());
            return;
        }
        zh::unload(m);
    }
    state.SetLabel("load + unload");
}
BENCHMARK(moduleLoad)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
