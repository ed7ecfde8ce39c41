#include "pkg/cipher/simple/substitute.h"

#include <immintrin.h>

namespace simple {
namespace {

void substitutePortable(std::span<uint8_t> bytes, const SubstituteTable& table) {
  const uint8_t* t = table.data();
  uint8_t* p = bytes.data();
  for (size_t i = 0, n = bytes.size(); i < n; ++i) p[i] = t[p[i]];
}

// pshufb looks up 16-byte rows only: it reads row[idx & 15], or 0 when bit 7 of idx is set. A byte b
// of row h (b / 16 = h < 8) with 16 k added under unsigned saturation keeps its low nibble and has bit
// 7 clear exactly while h + k <= 7. So looking b + 16 k up in rows[k] for k = 0..7 and XOR-ing the
// results gives rows[0] ^ ... ^ rows[7 - h], which is table row h when rows[0] is table row 7 and
// rows[m] is (row 7 - m) ^ (row 8 - m). The upper half of the table is done the same way with b ^ 0x80,
// whose lookups are all 0 for the lower half and the reverse. SSE2 only, so both paths below inline it.
struct TelescopedRows {
  __m128i lower[8];
  __m128i upper[8];
};

inline TelescopedRows telescope(const SubstituteTable& table) {
  auto row = [&](int r) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(table.data() + 16 * r)); };
  TelescopedRows rows;
  rows.lower[0] = row(7);
  rows.upper[0] = row(15);
  for (int m = 1; m < 8; ++m) {
    rows.lower[m] = _mm_xor_si128(row(7 - m), row(8 - m));
    rows.upper[m] = _mm_xor_si128(row(15 - m), row(16 - m));
  }
  return rows;
}

__attribute__((target("ssse3"))) void substituteSsse3(std::span<uint8_t> bytes, const SubstituteTable& table) {
  uint8_t* p = bytes.data();
  size_t i = 0;
  if (bytes.size() >= 16) {
    const TelescopedRows rows = telescope(table);
    const __m128i step = _mm_set1_epi8(16), flip = _mm_set1_epi8(static_cast<char>(0x80));
    for (; i + 16 <= bytes.size(); i += 16) {
      __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
      __m128i b = _mm_xor_si128(a, flip), out = _mm_setzero_si128();
      for (int k = 0; k < 8; ++k) {
        out = _mm_xor_si128(out, _mm_xor_si128(_mm_shuffle_epi8(rows.lower[k], a), _mm_shuffle_epi8(rows.upper[k], b)));
        a = _mm_adds_epu8(a, step);
        b = _mm_adds_epu8(b, step);
      }
      _mm_storeu_si128(reinterpret_cast<__m128i*>(p + i), out);
    }
  }
  substitutePortable(bytes.subspan(i), table);
}

// The same lookups as substituteSsse3 on 32 bytes at a time (vpshufb works per 16-byte lane).
__attribute__((target("avx2"))) void substituteAvx2(std::span<uint8_t> bytes, const SubstituteTable& table) {
  uint8_t* p = bytes.data();
  size_t i = 0;
  if (bytes.size() >= 32) {
    const TelescopedRows rows = telescope(table);
    __m256i lower[8], upper[8];
    for (int k = 0; k < 8; ++k) {
      lower[k] = _mm256_broadcastsi128_si256(rows.lower[k]);
      upper[k] = _mm256_broadcastsi128_si256(rows.upper[k]);
    }
    const __m256i step = _mm256_set1_epi8(16), flip = _mm256_set1_epi8(static_cast<char>(0x80));
    for (; i + 32 <= bytes.size(); i += 32) {
      __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + i));
      __m256i b = _mm256_xor_si256(a, flip), out = _mm256_setzero_si256();
      for (int k = 0; k < 8; ++k) {
        out = _mm256_xor_si256(out, _mm256_xor_si256(_mm256_shuffle_epi8(lower[k], a), _mm256_shuffle_epi8(upper[k], b)));
        a = _mm256_adds_epu8(a, step);
        b = _mm256_adds_epu8(b, step);
      }
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(p + i), out);
    }
  }
  substitutePortable(bytes.subspan(i), table);
}

// vpermt2b looks up a 128-byte half of the table by the low 7 bits; bit 7 picks the half.
__attribute__((target("avx512f,avx512bw,avx512vbmi"))) void substituteAvx512Vbmi(std::span<uint8_t> bytes,
                                                                                 const SubstituteTable& table) {
  const uint8_t* t = table.data();
  const __m512i t0 = _mm512_loadu_si512(t), t1 = _mm512_loadu_si512(t + 64);
  const __m512i t2 = _mm512_loadu_si512(t + 128), t3 = _mm512_loadu_si512(t + 192);
  uint8_t* p = bytes.data();
  size_t i = 0;
  for (; i + 64 <= bytes.size(); i += 64) {
    const __m512i x = _mm512_loadu_si512(p + i);
    const __m512i lower = _mm512_permutex2var_epi8(t0, x, t1), upper = _mm512_permutex2var_epi8(t2, x, t3);
    _mm512_storeu_si512(p + i, _mm512_mask_blend_epi8(_mm512_movepi8_mask(x), lower, upper));
  }
  substitutePortable(bytes.subspan(i), table);
}

}  // namespace

std::span<const SubstitutePath> SubstitutePaths() {
  static const std::array<SubstitutePath, 4> paths = [] {
    __builtin_cpu_init();
    return std::array<SubstitutePath, 4>{{
        {"avx512vbmi", substituteAvx512Vbmi, __builtin_cpu_supports("avx512vbmi") && __builtin_cpu_supports("avx512bw")},
        {"avx2", substituteAvx2, static_cast<bool>(__builtin_cpu_supports("avx2"))},
        {"ssse3", substituteSsse3, static_cast<bool>(__builtin_cpu_supports("ssse3"))},
        {"portable", substitutePortable, true},
    }};
  }();
  return paths;
}

void Substitute(std::span<uint8_t> bytes, const SubstituteTable& table) {
  static const SubstituteFn chosen = [] {
    for (const SubstitutePath& path : SubstitutePaths()) {
      if (path.supported) return path.fn;
    }
    return substitutePortable;
  }();
  chosen(bytes, table);
}

}  // namespace simple
