// The cost of one idle reading for the XSync, XScreenSaver and Mutter
// sources, against a private Xvfb and a private session bus with a fake
// IdleMonitor. Run: build/bench/idle_bench

#include <benchmark/benchmark.h>

#include <optional>

#include "idle/fake_mutter.h"
#include "idle/mutter_source.h"
#include "idle/xscreensaver_source.h"
#include "idle/xsync_source.h"
#include "support/scoped_env.h"
#include "support/session_bus.h"
#include "support/xvfb.h"

namespace calmora {
namespace {

template <typename Source>
void read_repeatedly(benchmark::State& state, std::optional<Source> source) {
    if (!source) {
        state.SkipWithError("the source did not probe");
        return;
    }
    for (auto _ : state) benchmark::DoNotOptimize(source->idle_seconds());
}

void BM_XSyncReading(benchmark::State& state) { read_repeatedly(state, XSyncSource::probe()); }
void BM_XScreenSaverReading(benchmark::State& state) {
    read_repeatedly(state, std::optional<XScreenSaverSource>(std::in_place));
}
void BM_MutterReading(benchmark::State& state) { read_repeatedly(state, MutterSource::probe()); }

BENCHMARK(BM_XSyncReading);
BENCHMARK(BM_XScreenSaverReading);
BENCHMARK(BM_MutterReading);

}  // namespace
}  // namespace calmora

int main(int argc, char** argv) {
    using namespace calmora::test;
    Xvfb xvfb;
    SessionBus bus;
    FakeMutter mutter(bus.address());
    ScopedEnv env;
    env.set("DISPLAY", xvfb.display()).set("DBUS_SESSION_BUS_ADDRESS", bus.address());
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
