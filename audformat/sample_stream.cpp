#include "sample_stream.hpp"

#include <algorithm>
#include <bit>
#include <cstring>
#include <new>
#include <type_traits>

#include "audformat/byte_order.hpp"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace aud {

namespace {

// A chunk's PCM is its outSize bytes, at most 65535, and a byte carried
// before it.
constexpr std::size_t PENDING_ROOM = 65536 + 2;

std::int16_t sampleAt(const std::uint8_t* p) noexcept {
    return static_cast<std::int16_t>(load16(p));
}

template <typename T, typename Convert>
void convertInto(const std::uint8_t* bytes, std::size_t count, T* out, Convert convert) noexcept {
    for (std::size_t i = 0; i < count; ++i) out[i] = convert(sampleAt(bytes + 2 * i));
}

// A call that gives at least this many bytes writes the widened forms past
// the caches: a long sound's array is not read again soon, and a store that
// misses the cache would read each line in before writing it.
constexpr std::size_t STREAMING_BYTES = std::size_t{4} << 20;

#if defined(__SSE2__)
// The widened forms, eight samples at a time, with stores that bypass the
// caches (to 16-byte aligned memory: the samples before it go one by one).
template <typename T, typename Convert>
bool streamInto(const std::uint8_t* bytes, std::size_t count, T* out, Convert convert) noexcept {
    std::size_t i = 0;
    for (; i < count && reinterpret_cast<std::uintptr_t>(out + i) % 16 != 0; ++i)
        out[i] = convert(sampleAt(bytes + 2 * i));
    if (reinterpret_cast<std::uintptr_t>(out + i) % 16 != 0) return false;
    const __m128 toFloat = _mm_set1_ps(1.0f / 32768.0f);
    const __m128d toDouble = _mm_set1_pd(1.0 / 32768.0);
    for (; i + 8 <= count; i += 8) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + 2 * i));
        // Each sample in the high half of a 32-bit lane: the sample x 65536.
        const __m128i low = _mm_unpacklo_epi16(_mm_setzero_si128(), v);
        const __m128i high = _mm_unpackhi_epi16(_mm_setzero_si128(), v);
        if constexpr (std::is_same_v<T, std::int32_t>) {
            _mm_stream_si128(reinterpret_cast<__m128i*>(out + i), low);
            _mm_stream_si128(reinterpret_cast<__m128i*>(out + i + 4), high);
        } else {
            const __m128i a = _mm_srai_epi32(low, 16);
            const __m128i b = _mm_srai_epi32(high, 16);
            if constexpr (std::is_same_v<T, float>) {
                _mm_stream_ps(out + i, _mm_mul_ps(_mm_cvtepi32_ps(a), toFloat));
                _mm_stream_ps(out + i + 4, _mm_mul_ps(_mm_cvtepi32_ps(b), toFloat));
            } else {
                _mm_stream_pd(out + i, _mm_mul_pd(_mm_cvtepi32_pd(a), toDouble));
                _mm_stream_pd(out + i + 2,
                              _mm_mul_pd(_mm_cvtepi32_pd(_mm_shuffle_epi32(a, 0xEE)), toDouble));
                _mm_stream_pd(out + i + 4, _mm_mul_pd(_mm_cvtepi32_pd(b), toDouble));
                _mm_stream_pd(out + i + 6,
                              _mm_mul_pd(_mm_cvtepi32_pd(_mm_shuffle_epi32(b, 0xEE)), toDouble));
            }
        }
    }
    for (; i < count; ++i) out[i] = convert(sampleAt(bytes + 2 * i));
    return true;
}
#endif

template <typename T, typename Convert>
void widenInto(const std::uint8_t* bytes, std::size_t count, T* out, bool streaming,
               Convert convert) noexcept {
#if defined(__SSE2__)
    if (streaming && streamInto(bytes, count, out, convert)) return;
#else
    (void)streaming;
#endif
    convertInto(bytes, count, out, convert);
}

// count whole samples of little-endian PCM bytes, to out from sample at on.
void give(SampleForm form, const std::uint8_t* bytes, std::size_t count, void* out, std::size_t at,
          bool streaming) noexcept {
    switch (form) {
        case SampleForm::Skip: return;
        case SampleForm::Int16:
            if constexpr (std::endian::native == std::endian::little)
                std::memcpy(static_cast<std::int16_t*>(out) + at, bytes, 2 * count);
            else
                convertInto(bytes, count, static_cast<std::int16_t*>(out) + at,
                            [](std::int16_t s) { return s; });
            return;
        case SampleForm::Int32:
            widenInto(bytes, count, static_cast<std::int32_t*>(out) + at, streaming,
                      [](std::int16_t s) { return static_cast<std::int32_t>(s) * 65536; });
            return;
        case SampleForm::Float32:
            widenInto(bytes, count, static_cast<float*>(out) + at, streaming,
                      [](std::int16_t s) { return static_cast<float>(s) * (1.0f / 32768.0f); });
            return;
        case SampleForm::Float64:
            widenInto(bytes, count, static_cast<double*>(out) + at, streaming,
                      [](std::int16_t s) { return static_cast<double>(s) * (1.0 / 32768.0); });
            return;
    }
}

std::size_t widenedBytes(SampleForm form) noexcept {
    switch (form) {
        case SampleForm::Int32:
        case SampleForm::Float32: return 4;
        case SampleForm::Float64: return 8;
        case SampleForm::Skip:
        case SampleForm::Int16: break;
    }
    return 0;
}

SampleRead readInto(AudReader& reader, PendingPcm& pending, SampleForm form, void* out,
                    std::size_t maxSamples, std::uint64_t& chunks, bool streaming) noexcept {
    SampleRead r;
    // The room for what waits, had before a chunk is taken from the reader:
    // a chunk taken and then lost for want of it could not be read again.
    if (!pending.bytes) {
        pending.bytes.reset(new (std::nothrow) std::uint8_t[PENDING_ROOM]);
        if (!pending.bytes) {
            r.status = Status::NoMemory;
            return r;
        }
    }
    auto takePending = [&] {
        const std::size_t whole = std::min((pending.to - pending.from) / 2, maxSamples - r.samples);
        give(form, pending.bytes.get() + pending.from, whole, out, r.samples, streaming);
        pending.from += 2 * whole;
        r.samples += whole;
        if (pending.from != 0) {  // what is left (a byte at most, or out is full) to the front
            std::memmove(pending.bytes.get(), pending.bytes.get() + pending.from,
                         pending.to - pending.from);
            pending.to -= pending.from;
            pending.from = 0;
        }
    };
    // Into the caller's memory where the samples are its bytes and none is
    // carried; else into the reader's own, and converted from there.
    const bool inPlace = form == SampleForm::Int16 && std::endian::native == std::endian::little;
    bool ownRoom = false;
    for (;;) {
        if (!pending.empty()) takePending();
        if (pending.to - pending.from >= 2 || (maxSamples != 0 && r.samples == maxSamples)) {
            r.stop = AudStep{};
            r.stop.event = AudEvent::Pcm;  // out is full
            return r;
        }
        std::uint8_t* const at =
            inPlace ? static_cast<std::uint8_t*>(out) + 2 * r.samples : nullptr;
        const bool intoOut = inPlace && pending.empty() && !ownRoom && !pending.misSized;
        const AudStep step =
            reader.next(intoOut ? std::span<std::uint8_t>{at, 2 * (maxSamples - r.samples)}
                                : std::span<std::uint8_t>{});
        ownRoom = false;
        if (step.event == AudEvent::NeedRoom) {
            ownRoom = true;
            continue;
        }
        if (step.event != AudEvent::Pcm) {
            if (step.event == AudEvent::End)
                pending.from = pending.to = 0;  // an odd byte: no sample
            if (step.event == AudEvent::Warning &&
                step.warning.kind == DecodeWarningKind::WrongChunkSize)
                pending.misSized = true;
            r.stop = step;
            return r;
        }
        ++chunks;
        pending.misSized = false;
        const std::span<const std::uint8_t> pcm = step.pcm;
        if (intoOut && pcm.data() == at) {
            r.samples += pcm.size() / 2;
            if (pcm.size() % 2 != 0) {
                pending.bytes[0] = pcm.back();
                pending.to = 1;
            }
            continue;
        }
        std::size_t used = 0;
        if (pending.empty()) {
            const std::size_t whole = std::min(pcm.size() / 2, maxSamples - r.samples);
            give(form, pcm.data(), whole, out, r.samples, streaming);
            r.samples += whole;
            used = 2 * whole;
        }
        std::memcpy(pending.bytes.get() + pending.to, pcm.data() + used, pcm.size() - used);
        pending.to += pcm.size() - used;
    }
}

}  // namespace

SampleRead readSamples(AudReader& reader, PendingPcm& pending, SampleForm form, void* out,
                       std::size_t maxSamples, std::uint64_t& chunks) noexcept {
    const std::size_t width = widenedBytes(form);
    const bool streaming = width != 0 && maxSamples >= STREAMING_BYTES / width;
    const SampleRead r = readInto(reader, pending, form, out, maxSamples, chunks, streaming);
#if defined(__SSE2__)
    if (streaming) _mm_sfence();  // the streamed stores seen before any later one
#endif
    return r;
}

}  // namespace aud
