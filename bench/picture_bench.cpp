// What a crafted picture costs before its error: a 4096 x 4096 run-length header over
// 120 MB, refused by its header; and one at the longest its header allows, every pair a
// run of 255 far past the row's end, decoded.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bitmap.h"

namespace {

constexpr int Side = 4096;

// The file and info headers and a grey colour table of an 8-bit run-length picture.
std::vector<uint8_t> RunLengthHeader()
{
    std::vector<uint8_t> file(14 + 40 + 1024, 0);
    const auto put = [&file](size_t at, uint32_t value) {
        for (int i = 0; i < 4; ++i)
            file[at + i] = static_cast<uint8_t>(value >> (8 * i));
    };
    file[0] = 'B', file[1] = 'M';
    put(10, static_cast<uint32_t>(file.size()));
    put(14, 40);
    put(18, Side);
    put(22, Side);
    put(26, 1 | 8 << 16);  // one plane, 8 bits
    put(30, 1);            // run lengths of 8 bits
    for (int i = 0; i < 256; ++i)
        file[54 + 4 * i] = file[55 + 4 * i] = file[56 + 4 * i] = static_cast<uint8_t>(i);
    return file;
}

std::filesystem::path BenchFile(const char* name)
{
    return std::filesystem::temp_directory_path() / ("quorvel-bench-" + std::to_string(getpid()) + "-" + name);
}

void BM_RefuseOversizedPictureFile(benchmark::State& state)
{
    const std::vector<uint8_t> header = RunLengthHeader();
    const std::filesystem::path path = BenchFile("oversized.bmp");
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(header.data()), header.size());
    std::filesystem::resize_file(path, 120u << 20);
    for (auto _ : state) {
        try {
            plat::LoadBitmapFile(path.string());
            state.SkipWithError("the oversized picture loaded");
        } catch (const plat::BitmapError&) {
        }
    }
    std::filesystem::remove(path);
}
BENCHMARK(BM_RefuseOversizedPictureFile)->Unit(benchmark::kMillisecond);

void BM_DecodeLongestRunLengths(benchmark::State& state)
{
    std::vector<uint8_t> file = RunLengthHeader();
    const size_t longest = file.size() + size_t{Side} * (Side * 4 + 2) + 2;
    while (file.size() + 2 < longest) {
        file.push_back(255);
        file.push_back(200);
    }
    file.push_back(0), file.push_back(1);
    for (auto _ : state)
        benchmark::DoNotOptimize(plat::LoadBitmapMemory(file.data(), file.size(), "longest.bmp"));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * file.size()));
}
BENCHMARK(BM_DecodeLongestRunLengths)->Unit(benchmark::kMillisecond);

}  // namespace
