// Decoding a generated 20-second stereo stream: this engine's decoder with
// its widest SIMD paths (AVX where the processor has it), its four-wide
// SSE2 paths and its scalar paths, and libmpg123 on the same bytes. Reported
// as bytes per second and as multiples of real time. The EngineAgainst
// benchmarks run the engine and libmpg123 in turn and give the ratio of the
// two (speedup), the figure to compare: the separate ones run minutes
// apart, and the machine drifts between them.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include <mpg123.h>

#include "audio/Mp3Cpu.h"
#include "audio/Mp3Stream.h"

namespace {

const int kRate = 44100;
const double kSeconds = 20.0;

void putLe(std::vector<uint8_t>& out, uint32_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i) {
        out.push_back(uint8_t(value >> (8 * i)));
    }
}

// A tone on the left and a rising sweep on the right.
std::vector<uint8_t> makeWav()
{
    const double pi = 3.14159265358979323846;
    size_t frames = size_t(kRate * kSeconds);
    std::vector<uint8_t> wav;
    uint32_t dataBytes = uint32_t(frames * 4);
    wav.insert(wav.end(), {'R', 'I', 'F', 'F'});
    putLe(wav, 36 + dataBytes, 4);
    wav.insert(wav.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
    putLe(wav, 16, 4);
    putLe(wav, 1, 2);
    putLe(wav, 2, 2);
    putLe(wav, kRate, 4);
    putLe(wav, kRate * 4, 4);
    putLe(wav, 4, 2);
    putLe(wav, 16, 2);
    wav.insert(wav.end(), {'d', 'a', 't', 'a'});
    putLe(wav, dataBytes, 4);
    double phase = 0.0;
    for (size_t i = 0; i < frames; ++i) {
        double t = double(i) / kRate;
        double frequency = 50.0 * std::pow(400.0, double(i) / double(frames));
        phase += 2.0 * pi * frequency / kRate;
        putLe(wav, uint16_t(int16_t(std::lrint(13000.0 * std::sin(2.0 * pi * 1000.0 * t)))), 2);
        putLe(wav, uint16_t(int16_t(std::lrint(13000.0 * std::sin(phase)))), 2);
    }
    return wav;
}

std::vector<uint8_t> readFile(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

const std::vector<uint8_t>& stream(bool layer2)
{
    static std::vector<uint8_t> streams[2];
    std::vector<uint8_t>& bytes = streams[layer2 ? 1 : 0];
    if (!bytes.empty()) {
        return bytes;
    }
    std::string dir = QX_BENCH_DIR;
    std::string wavPath = dir + "/bench_mp3_input.wav";
    std::string outPath = dir + (layer2 ? "/bench_mp3_stream.mp2" : "/bench_mp3_stream.mp3");
    bytes = readFile(outPath);
    if (!bytes.empty()) {
        return bytes;
    }
    std::vector<uint8_t> wav = makeWav();
    std::ofstream(wavPath, std::ios::binary)
        .write(reinterpret_cast<const char*>(wav.data()), std::streamsize(wav.size()));
    std::string command =
        layer2 ? std::string("'") + QX_TWOLAME_PROGRAM + "' --quiet -m j -b 192 '" + wavPath + "' '" + outPath + "'"
               : std::string("'") + QX_LAME_PROGRAM + "' --quiet -t -m j -b 128 '" + wavPath + "' '" + outPath + "'";
    if (std::system(command.c_str()) != 0) {
        std::fprintf(stderr, "encoder failed: %s\n", command.c_str());
    }
    std::remove(wavPath.c_str());
    bytes = readFile(outPath);
    return bytes;
}

void report(benchmark::State& state, size_t bytes)
{
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes));
    state.counters["x_realtime"] = benchmark::Counter(kSeconds, benchmark::Counter::kIsIterationInvariantRate);
}

enum class Path { WIDEST, SSE2, SCALAR };

// The stream of the layer asked for, or null with the benchmark skipped when
// the encoder could not make it.
const std::vector<uint8_t>* streamOrSkip(benchmark::State& state, bool layer2)
{
    const std::vector<uint8_t>& bytes = stream(layer2);
    if (bytes.empty()) {
        state.SkipWithError("no stream");
        return nullptr;
    }
    return &bytes;
}

// One whole decode of bytes by this engine; returns the sample frames made.
uint64_t engineDecodeOnce(Mp3Stream& s, const std::vector<uint8_t>& bytes, std::vector<int16_t>& pcm)
{
    s = Mp3Stream{};
    mp3OpenMemory(&s, bytes.data(), bytes.size());
    uint64_t total = 0, got;
    while ((got = mp3ReadFramesS16(&s, pcm.data(), 1152 * 64)) > 0) {
        total += got;
    }
    mp3Close(&s);
    benchmark::DoNotOptimize(pcm.data());
    return total;
}

// One whole decode of bytes by libmpg123; returns the sample frames made.
uint64_t referenceDecodeOnce(const std::vector<uint8_t>& bytes, std::vector<unsigned char>& out)
{
    int error = 0;
    mpg123_handle* handle = mpg123_new(nullptr, &error);
    mpg123_param(handle, MPG123_FLAGS, MPG123_QUIET | MPG123_IGNORE_INFOFRAME, 0.0);
    mpg123_format_none(handle);
    mpg123_format(handle, kRate, MPG123_STEREO, MPG123_ENC_SIGNED_16);
    mpg123_open_feed(handle);
    size_t done = 0;
    uint64_t total = 0;
    int result = mpg123_decode(handle, bytes.data(), bytes.size(), out.data(), out.size(), &done);
    total += done / 4;
    while (result != MPG123_ERR && result != MPG123_DONE && (result != MPG123_NEED_MORE || done > 0)) {
        result = mpg123_decode(handle, nullptr, 0, out.data(), out.size(), &done);
        total += done / 4;
    }
    mpg123_delete(handle);
    benchmark::DoNotOptimize(out.data());
    return total;
}

void engineDecode(benchmark::State& state, bool layer2, Path path)
{
    const std::vector<uint8_t>* found = streamOrSkip(state, layer2);
    if (!found)
        return;
    const std::vector<uint8_t>& bytes = *found;
    Mp3Cpu::setSimdAllowed(path != Path::SCALAR);
    Mp3Cpu::setAvxAllowed(path == Path::WIDEST);
    auto s = std::make_unique<Mp3Stream>();
    std::vector<int16_t> pcm(1152 * 2 * 64);
    uint64_t total = 0;
    for (auto _ : state) {
        total += engineDecodeOnce(*s, bytes, pcm);
    }
    Mp3Cpu::setSimdAllowed(true);
    Mp3Cpu::setAvxAllowed(true);
    state.counters["frames_per_run"] = double(total) / double(state.iterations());
    report(state, bytes.size());
}

void referenceDecode(benchmark::State& state, bool layer2)
{
    const std::vector<uint8_t>* found = streamOrSkip(state, layer2);
    if (!found)
        return;
    const std::vector<uint8_t>& bytes = *found;
    mpg123_init();
    std::vector<unsigned char> out(1152 * 4 * 64);
    uint64_t total = 0;
    for (auto _ : state) {
        total += referenceDecodeOnce(bytes, out);
    }
    state.counters["frames_per_run"] = double(total) / double(state.iterations());
    report(state, bytes.size());
}

// The engine's widest paths and libmpg123 in turn on every iteration, each
// going first every other time, so that the machine's drift over a run (its
// clock, its neighbours) falls on both alike. speedup is libmpg123's time
// over the engine's: above 1 the engine decodes faster.
void againstReference(benchmark::State& state, bool layer2)
{
    const std::vector<uint8_t>* found = streamOrSkip(state, layer2);
    if (!found)
        return;
    const std::vector<uint8_t>& bytes = *found;
    mpg123_init();
    auto s = std::make_unique<Mp3Stream>();
    std::vector<int16_t> pcm(1152 * 2 * 64);
    std::vector<unsigned char> out(1152 * 4 * 64);
    using Clock = std::chrono::steady_clock;
    double engineSeconds = 0.0, referenceSeconds = 0.0;
    uint64_t engineFrames = 0, referenceFrames = 0;
    bool engineFirst = true;
    for (auto _ : state) {
        for (int turn = 0; turn < 2; ++turn) {
            const bool engine = (turn == 0) == engineFirst;
            const Clock::time_point start = Clock::now();
            if (engine)
                engineFrames += engineDecodeOnce(*s, bytes, pcm);
            else
                referenceFrames += referenceDecodeOnce(bytes, out);
            const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
            (engine ? engineSeconds : referenceSeconds) += seconds;
        }
        engineFirst = !engineFirst;
    }
    const double runs = double(state.iterations());
    state.counters["engine_ms"] = engineSeconds * 1000.0 / runs;
    state.counters["libmpg123_ms"] = referenceSeconds * 1000.0 / runs;
    state.counters["speedup"] = engineSeconds > 0.0 ? referenceSeconds / engineSeconds : 0.0;
    // The two must have decoded the same stream to the same length.
    state.counters["frames_per_run"] = double(engineFrames) / runs;
    if (engineFrames != referenceFrames)
        state.SkipWithError("the decoders made different numbers of frames");
}

void BM_Layer3_EngineSimd(benchmark::State& state)
{
    engineDecode(state, false, Path::WIDEST);
}
void BM_Layer3_EngineSse2(benchmark::State& state)
{
    engineDecode(state, false, Path::SSE2);
}
void BM_Layer3_EngineScalar(benchmark::State& state)
{
    engineDecode(state, false, Path::SCALAR);
}
void BM_Layer3_Libmpg123(benchmark::State& state)
{
    referenceDecode(state, false);
}
void BM_Layer2_EngineSimd(benchmark::State& state)
{
    engineDecode(state, true, Path::WIDEST);
}
void BM_Layer2_EngineSse2(benchmark::State& state)
{
    engineDecode(state, true, Path::SSE2);
}
void BM_Layer2_EngineScalar(benchmark::State& state)
{
    engineDecode(state, true, Path::SCALAR);
}
void BM_Layer2_Libmpg123(benchmark::State& state)
{
    referenceDecode(state, true);
}

void BM_Layer3_EngineAgainstLibmpg123(benchmark::State& state)
{
    againstReference(state, false);
}
void BM_Layer2_EngineAgainstLibmpg123(benchmark::State& state)
{
    againstReference(state, true);
}

BENCHMARK(BM_Layer3_EngineAgainstLibmpg123)->Unit(benchmark::kMillisecond)->MinTime(4.0);
BENCHMARK(BM_Layer2_EngineAgainstLibmpg123)->Unit(benchmark::kMillisecond)->MinTime(4.0);
BENCHMARK(BM_Layer3_EngineSimd)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Layer3_EngineSse2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Layer3_EngineScalar)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Layer3_Libmpg123)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Layer2_EngineSimd)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Layer2_EngineSse2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Layer2_EngineScalar)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Layer2_Libmpg123)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
