/*
 * Enlarges an image with a separable Lanczos3 filter: the pixels are copied out of libvips into
 * memory, each enlarged axis is resampled with precomputed six-tap weights, and the result is
 * wrapped back into an image. When both axes grow, a first pass writes a wider-sample intermediate
 * buffer that a second pass reads; each pass spreads its output rows over up to sixteen threads.
 */
#include "commands/compress/lanczos_enlarge.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <thread>
#include <vector>

#include "commands/compress/vips_memory_image.h"

namespace kelvadra::commands {

namespace {

constexpr int kLobes = 3;
constexpr int kTaps = 2 * kLobes;  // support of the kernel when not shrinking

// Zero at every non-zero integer within the lobes, so when the centre falls exactly on a source
// pixel that pixel alone contributes; zero outside three lobes.
float lanczos3(float x) {
    if (x == 0.0f) return 1.0f;
    if (std::fabs(x) >= static_cast<float>(kLobes)) return 0.0f;
    const float px = std::numbers::pi_v<float> * x;
    return kLobes * std::sin(px) * std::sin(px / kLobes) / (px * px);
}

// For each output position along one axis: the source indices (clamped to
// the edge) and normalised weights of its six taps, pixel centres aligned.
struct Taps {
    std::vector<int> index;
    std::vector<float> weight;
};

// Example: source 2, target 4 gives scale 0.5; output 0 has centre 0.5 × 0.5 − 0.5 = −0.25, so its
// taps are −3 to 2, clamped to 0 and 1.
Taps make_taps(int source, int target) {
    Taps taps;
    taps.index.resize(static_cast<std::size_t>(target) * kTaps);
    taps.weight.resize(taps.index.size());
    const double scale = static_cast<double>(source) / target;
    for (int o = 0; o < target; ++o) {
        const double centre = (o + 0.5) * scale - 0.5;
        // The six taps run from two below floor(centre) to three above, covering the kernel's span
        // of three on either side.
        const int first = static_cast<int>(std::floor(centre)) - (kLobes - 1);
        float sum = 0.0f;
        for (int k = 0; k < kTaps; ++k) {
            const int i = first + k;
            const float w = lanczos3(static_cast<float>(centre - i));
            // Clamping repeats the edge pixel for taps outside the image, while the weight still
            // comes from the unclamped position.
            taps.index[o * kTaps + k] = std::clamp(i, 0, source - 1);
            taps.weight[o * kTaps + k] = w;
            sum += w;
        }
        // Normalising makes the weights sum to one, so a flat area stays flat after resampling.
        for (int k = 0; k < kTaps; ++k) taps.weight[o * kTaps + k] /= sum;
    }
    return taps;
}

// Rounds and clamps to the integer type's range; floating types pass through unrounded.
template <typename T>
T store(float value) {
    if constexpr (std::is_floating_point_v<T>) {
        return value;
    } else {
        const float low = static_cast<float>(std::numeric_limits<T>::lowest());
        const float high = static_cast<float>(std::numeric_limits<T>::max());
        return static_cast<T>(std::clamp(std::round(value), low, high));
    }
}

// Between the two passes: wide enough to keep the filter's overshoot past
// black and white, which clipping there would turn into visible errors.
template <typename T>
struct Intermediate {
    using type = float;
};
// int16 holds uint8 samples together with the first pass's overshoot below 0 and above 255.
template <>
struct Intermediate<std::uint8_t> {
    using type = std::int16_t;
};

// Splits rows over the cores; each row is written by one thread only.
template <typename Fn>
void for_rows(int rows, Fn fn) {
    // hardware_concurrency may report zero, hence the lower bound of one.
    const int threads = std::clamp(static_cast<int>(std::thread::hardware_concurrency()), 1, 16);
    // Example: 10 rows on 4 threads give chunks of 3; threads start at rows 3, 6 and 9, and the
    // calling thread does rows 0 to 2.
    const int chunk = (rows + threads - 1) / threads;
    std::vector<std::jthread> pool;
    for (int begin = chunk; begin < rows; begin += chunk) {
        // Captures by value so each thread has its own begin; the copied fn still refers to the
        // shared buffers through its own reference captures.
        pool.emplace_back([=] {
            for (int y = begin; y < std::min(rows, begin + chunk); ++y) fn(y);
        });
    }
    // The jthreads join when pool is destroyed on return, so every row is written before for_rows
    // ends.
    for (int y = 0; y < std::min(rows, chunk); ++y) fn(y);
}

struct Layout {
    int width;
    int height;
    int bands;
};

// Each output row y reads only input row y; the six taps pick samples of the same band along the
// row.
template <typename In, typename Out>
void enlarge_rows_horizontally(const In* in, Layout from, Out* out, int target_width) {
    const Taps taps = make_taps(from.width, target_width);
    const std::size_t in_stride = static_cast<std::size_t>(from.width) * from.bands;
    const std::size_t out_stride = static_cast<std::size_t>(target_width) * from.bands;
    for_rows(from.height, [&](int y) {
        const In* row = in + y * in_stride;
        Out* dst = out + y * out_stride;
        for (int x = 0; x < target_width; ++x) {
            for (int b = 0; b < from.bands; ++b) {
                float sum = 0.0f;
                for (int k = 0; k < kTaps; ++k) {
                    sum += taps.weight[x * kTaps + k] * static_cast<float>(row[taps.index[x * kTaps + k] * from.bands + b]);
                }
                dst[x * from.bands + b] = store<Out>(sum);
            }
        }
    });
}

// Output row y mixes six whole input rows sample by sample, so the width stays that of from.
template <typename In, typename Out>
void enlarge_columns_vertically(const In* in, Layout from, Out* out, int target_height) {
    const Taps taps = make_taps(from.height, target_height);
    const std::size_t stride = static_cast<std::size_t>(from.width) * from.bands;
    for_rows(target_height, [&](int y) {
        Out* dst = out + y * stride;
        for (std::size_t i = 0; i < stride; ++i) {
            float sum = 0.0f;
            for (int k = 0; k < kTaps; ++k) {
                sum += taps.weight[y * kTaps + k] * static_cast<float>(in[taps.index[y * kTaps + k] * stride + i]);
            }
            dst[i] = store<Out>(sum);
        }
    });
}

template <typename T>
std::expected<VipsImagePtr, std::string> enlarge_typed(const T* in, Layout from, int target_width, int target_height,
                                                       VipsBandFormat format, VipsInterpretation interpretation) {
    // Example: 400 by 200 with 3 uchar bands needs 240000 bytes.
    const std::size_t out_bytes = static_cast<std::size_t>(target_width) * target_height * from.bands * sizeof(T);
    // g_try_malloc returns null instead of aborting, so a target too large for memory becomes an
    // error.
    auto* out = static_cast<T*>(g_try_malloc(out_bytes));
    if (out == nullptr) return std::unexpected("out of memory for the resized image");
    const bool wider = target_width > from.width;
    const bool taller = target_height > from.height;
    if (wider && taller) {
        // The pass order with the smaller intermediate image goes first.
        const bool rows_first = static_cast<std::uint64_t>(target_width) * from.height <=
                                static_cast<std::uint64_t>(from.width) * target_height;
        // Example: 100 by 10 to 1000 by 20 compares 1000 × 10 with 100 × 20, so columns go first
        // through a 100 by 20 intermediate.
        std::vector<typename Intermediate<T>::type> between;
        try {
            between.resize(rows_first ? static_cast<std::size_t>(target_width) * from.height * from.bands
                                      : static_cast<std::size_t>(from.width) * target_height * from.bands);
        } catch (const std::bad_alloc&) {
            g_free(out);
            return std::unexpected("out of memory for the resized image");
        }
        if (rows_first) {
            enlarge_rows_horizontally(in, from, between.data(), target_width);
            enlarge_columns_vertically(between.data(), Layout{target_width, from.height, from.bands}, out,
                                       target_height);
        } else {
            enlarge_columns_vertically(in, from, between.data(), target_height);
            enlarge_rows_horizontally(between.data(), Layout{from.width, target_height, from.bands}, out,
                                      target_width);
        }
    } else if (wider) {
        // Only one axis grows, so one pass writes straight into out.
        enlarge_rows_horizontally(in, from, out, target_width);
    } else {
        enlarge_columns_vertically(in, from, out, target_height);
    }
    // out is passed on together with its size in bytes.
    return image_from_pixels(out, out_bytes, target_width, target_height, from.bands, format, interpretation);
}

}  // namespace

std::expected<VipsImagePtr, std::string> lanczos_enlarge(VipsImagePtr source, int target_width, int target_height) {
    const VipsInterpretation interpretation = source->Type;
    const VipsBandFormat format = source->BandFmt;
    // Other sample formats, such as signed or double, are cast to float so one of the three typed
    // paths applies.
    if (format != VIPS_FORMAT_UCHAR && format != VIPS_FORMAT_USHORT && format != VIPS_FORMAT_FLOAT) {
        VipsImage* as_float = nullptr;
        if (vips_cast(source.get(), &as_float, VIPS_FORMAT_FLOAT, nullptr) != 0) {
            return std::unexpected(vips_failure_text());
        }
        source.reset(as_float);
    }
    std::size_t bytes = 0;
    // Writing to memory runs the lazy decode pipeline and gives one contiguous buffer of rows with
    // bands interleaved.
    void* pixels = vips_image_write_to_memory(source.get(), &bytes);
    if (pixels == nullptr) return std::unexpected(vips_failure_text());
    const Layout from{source->Xsize, source->Ysize, source->Bands};
    // After the cast this is uchar, ushort or float; the default branch handles float.
    const VipsBandFormat working = source->BandFmt;
    source.reset();  // the decoder's buffers go before the enlarged copy comes
    std::expected<VipsImagePtr, std::string> result;
    switch (working) {
    case VIPS_FORMAT_UCHAR:
        result = enlarge_typed(static_cast<const std::uint8_t*>(pixels), from, target_width, target_height, working,
                               interpretation);
        break;
    case VIPS_FORMAT_USHORT:
        result = enlarge_typed(static_cast<const std::uint16_t*>(pixels), from, target_width, target_height, working,
                               interpretation);
        break;
    default:
        result = enlarge_typed(static_cast<const float*>(pixels), from, target_width, target_height, working,
                               interpretation);
        break;
    }
    // The input copy is freed on success and on failure alike; the enlarged pixels are a separate
    // buffer.
    g_free(pixels);
    return result;
}

}  // namespace kelvadra::commands
