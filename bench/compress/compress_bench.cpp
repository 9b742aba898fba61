// Runs the compression command on a generated photo-like image.
//   kelvadra_compress_bench generate <file.jpg> [width height]
//   kelvadra_compress_bench <resize-jpeg|resize-png|reencode> <input> <output folder>
//   kelvadra_compress_bench              (all three, five times each, in-process)
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include <vips/vips.h>

#include "commands/compress/compress_images.h"
#include "commands/compress/vips_session.h"

namespace {

using kelvadra::commands::CompressItem;
using kelvadra::commands::VipsImagePtr;

// Builds the image from pixel coordinates plus noise and writes it as a JPEG at quality 90,
// answering whether libvips started and the save succeeded; each intermediate image goes into a
// VipsImagePtr right after it is made.
bool generate(const std::string& path, int width, int height) {
    if (!kelvadra::commands::ensure_vips()) return false;
    // Smooth light falling across the frame, detail from noise: compresses like a photo.
    VipsImage* xyz = nullptr;
    VipsImage* noise = nullptr;
    // vips_xyz gives a two-band image whose pixel (x, y) holds x in band 0 and y in band 1; the
    // noise is one band with a standard deviation of 18.
    if (vips_xyz(&xyz, width, height, nullptr) || vips_gaussnoise(&noise, width, height, "sigma", 18.0, nullptr)) return false;
    VipsImagePtr coords(xyz), grain(noise);
    VipsImage *x = nullptr, *y = nullptr;
    vips_extract_band(coords.get(), &x, 0, nullptr);
    vips_extract_band(coords.get(), &y, 1, nullptr);
    VipsImagePtr xs(x), ys(y);
    VipsImage *r = nullptr, *g = nullptr, *b = nullptr, *wave = nullptr, *sine = nullptr;
    vips_linear1(xs.get(), &wave, 0.02, 0.0, nullptr);
    VipsImagePtr waves(wave);
    vips_sin(waves.get(), &sine, nullptr);
    VipsImagePtr sines(sine);
    // Red rises across the frame and green down it: red = x·200/width + 30, so at width 6000 the
    // pixel at x = 3000 gets 130, and green = y·180/height + 40 runs from 40 to about 220.
    vips_linear1(xs.get(), &r, 200.0 / width, 30.0, nullptr);
    vips_linear1(ys.get(), &g, 180.0 / height, 40.0, nullptr);
    // Blue is 120 plus 60 times the sine of 0.02·x, so it stays within 60..180 and ripples across
    // the frame.
    vips_linear1(sines.get(), &b, 60.0, 120.0, nullptr);
    VipsImagePtr rs(r), gs(g), bs(b);
    // The raw pointers are still held by rs, gs and bs; this order makes the joined bands R, G, B.
    VipsImage* planes[3] = {r, g, b};
    VipsImage *joined = nullptr, *grainy = nullptr, *bytes = nullptr, *tagged = nullptr;
    vips_bandjoin(planes, &joined, 3, nullptr);
    VipsImagePtr all(joined);
    // The one-band grain is added to each of the three colour bands.
    vips_add(all.get(), grain.get(), &grainy, nullptr);
    VipsImagePtr with_grain(grainy);
    // The sum becomes 8-bit bytes, and the copy marks it sRGB so the JPEG is written as colour.
    vips_cast(with_grain.get(), &bytes, VIPS_FORMAT_UCHAR, nullptr);
    VipsImagePtr out(bytes);
    vips_copy(out.get(), &tagged, "interpretation", VIPS_INTERPRETATION_sRGB, nullptr);
    VipsImagePtr final_image(tagged);
    return vips_jpegsave(final_image.get(), path.c_str(), "Q", 90, nullptr) == 0;
}

// Every scenario compresses at quality 80; "resize-png" writes PNG and any other name JPEG, and
// any name but "reencode" also asks for 1920 × 1280.
CompressItem scenario_item(const std::string& scenario, const std::string& input) {
    CompressItem item;
    item.input = input;
    item.format = scenario == "resize-png" ? "png" : "jpg";
    item.quality = 80;
    if (scenario != "reencode") {
        item.width = 1920;
        item.height = 1280;
    }
    return item;
}

// A single item goes in, so results[0] is its outcome; a failure prints the scenario with its
// error text, or nothing after the colon when there is none.
bool run(const std::string& scenario, const std::string& input, const std::string& folder) {
    const auto results = kelvadra::commands::compress_images({scenario_item(scenario, input)}, folder);
    if (!results[0].ok) std::fprintf(stderr, "%s: %s\n", scenario.c_str(), results[0].error.value_or("").c_str());
    return results[0].ok;
}

int in_process() {
    // The process id keeps runs started at the same time in separate directories.
    const auto dir = std::filesystem::temp_directory_path() / ("kelvadra-bench-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const std::string input = (dir / "photo.jpg").string();
    // The same 6000 × 4000 size that generate uses when no size is given.
    if (!generate(input, 6000, 4000)) return 1;
    std::printf("%-12s %10s\n", "scenario", "median_s");
    for (const std::string scenario : {"resize-jpeg", "resize-png", "reencode"}) {
        std::vector<double> seconds;
        for (int i = 0; i < 5; ++i) {
            const auto start = std::chrono::steady_clock::now();
            // Each run writes into the same out folder.
            if (!run(scenario, input, (dir / "out").string())) return 1;
            seconds.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        }
        // After sorting, seconds[2] is the middle of five runs, the median: times 1.1, 0.9, 1.3,
        // 1.0, 1.2 sort to 0.9, 1.0, 1.1, 1.2, 1.3 and print 1.100.
        std::sort(seconds.begin(), seconds.end());
        std::printf("%-12s %10.3f\n", scenario.c_str(), seconds[2]);
    }
    std::filesystem::remove_all(dir);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    // No arguments runs the in-process timing; "generate FILE" makes a 6000 × 4000 image and
    // "generate FILE W H" one of the given size; any other three arguments run one scenario. Exit
    // code 0 means success, 1 failure, 2 a usage error.
    if (argc == 1) return in_process();
    const std::string command = argv[1];
    if (command == "generate" && (argc == 3 || argc == 5)) {
        return generate(argv[2], argc == 5 ? std::stoi(argv[3]) : 6000, argc == 5 ? std::stoi(argv[4]) : 4000) ? 0 : 1;
    }
    if (argc == 4) return run(command, argv[2], argv[3]) ? 0 : 1;
    std::fprintf(stderr, "usage: %s [generate FILE [W H] | resize-jpeg|resize-png|reencode INPUT FOLDER]\n", argv[0]);
    return 2;
}
