/*
 * Checks the store of simulated samples by asking it for extents, steps and stretches and
 * comparing each answer with a plain loop over data the test holds or can recompute. Seeded
 * generators build curves with gaps, which are appended step by step to a record kept in memory or
 * made to spill to a file by a budget of 0. Further tests follow the file, the memory budgets and
 * a full disk. The budget and the count of memory in use belong to the whole process, so a test
 * that changes the budget puts it back, and exact counts need the other records to have released
 * their memory.
 */
#include "sim/monitor_record.h"

#include <gtest/gtest.h>
#include <sys/mount.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <random>
#include <vector>

#include "support/temp_dir.h"

namespace tarn::testing {
namespace {

constexpr double kNan = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();
// Steps in one chunk, the unit in which the tests below expect samples to be charged to a budget
// and moved to the file.
constexpr std::size_t kChunk = MonitorRecord::kChunkSteps;

// Samples with gaps of every kind: single NaN and infinities, and a long stretch without any
// finite value, so that whole buckets and levels hold only gaps.
struct Samples {
  // One time per step; curves[i][k] is curve i at step k, so each inner vector is as long as this
  // one.
  std::vector<double> times;
  std::vector<std::vector<double>> curves;
};

// The same seed gives the same samples, so a failure can be repeated. Curve 0 is noise with
// scattered gaps; curves 1 and 2, when asked for, are reshaped below.
Samples MakeSamples(std::size_t steps, std::size_t curves, unsigned seed) {
  std::mt19937_64 random(seed);
  std::uniform_real_distribution<double> value(-1e3, 1e3);
  std::uniform_int_distribution<int> kind(0, 199);
  Samples samples;
  samples.curves.assign(curves, std::vector<double>(steps));
  for (std::size_t k = 0; k < steps; ++k) samples.times.push_back(0.001 * static_cast<double>(k));
  for (std::size_t i = 0; i < curves; ++i) {
    for (std::size_t k = 0; k < steps; ++k) {
      // Three of 200 equally likely picks give a gap, so about 1.5 % of the samples are not
      // finite.
      const int pick = kind(random);
      samples.curves[i][k] = pick == 0   ? kNan
                             : pick == 1 ? kInf
                             : pick == 2 ? -kInf
                                         : value(random);
    }
  }
  if (curves > 1) {
    auto& gappy = samples.curves[1];
    // Both ends are clamped to steps, so a short curve gets an empty fill instead of a write past
    // its end. With 100000 steps the gap covers 700 up to 36333; with 300 steps both ends are 300
    // and nothing changes.
    std::fill(gappy.begin() + static_cast<std::ptrdiff_t>(std::min<std::size_t>(700, steps)),
              gappy.begin() + static_cast<std::ptrdiff_t>(std::min(steps, 3000 + steps / 3)), kNan);
  }
  if (curves > 2) {
    // Smooth like most simulated signals: rising, falling and level runs of any length, so that
    // whole buckets never fall or never rise, with an occasional gap.
    auto& smooth = samples.curves[2];
    std::uniform_int_distribution<std::size_t> run(1, 1500);
    std::uniform_int_distribution<int> slope(-1, 1);
    std::uniform_int_distribution<int> gap(0, 4999);
    double v = 0;
    for (std::size_t k = 0; k < steps;) {
      // A run is at least one step long, so the outer loop always advances, and the last run is
      // cut at the end of the curve.
      const std::size_t end = std::min(steps, k + run(random));
      const int direction = slope(random);
      for (; k < end; ++k) {
        // The level moves on even where a gap is stored, so the curve continues after it as if the
        // sample had been there. Steps of 0.25 add up without rounding.
        v += direction * 0.25;
        smooth[k] = gap(random) == 0 ? kNan : v;
      }
    }
  }
  return samples;
}

// Turns the curves into one row per step, the form Append takes. A failed ASSERT leaves only this
// helper, not the calling test, so a caller that depends on a full record has to check its size.
void Record(MonitorRecord& record, const Samples& samples) {
  record.Reset(samples.curves.size());
  std::vector<double> row(samples.curves.size());
  for (std::size_t k = 0; k < samples.times.size(); ++k) {
    for (std::size_t i = 0; i < row.size(); ++i) row[i] = samples.curves[i][k];
    ASSERT_TRUE(record.Append(samples.times[k], row.data()));
  }
}

// The reference answer for a half-open range. The end is clipped to the data, so a range that is
// empty or starts past the end returns the extent untouched. Infinities count as gaps just like
// NaN, and min and max mean something only when any_finite is set.
MonitorRecord::Extent Scan(const std::vector<double>& values, std::size_t first, std::size_t last) {
  MonitorRecord::Extent extent;
  for (std::size_t k = first; k < std::min(last, values.size()); ++k) {
    const double v = values[k];
    if (!std::isfinite(v)) {
      extent.any_gap = true;
    } else if (!extent.any_finite) {
      extent.min = extent.max = v;
      extent.any_finite = true;
    } else {
      extent.min = std::min(extent.min, v);
      extent.max = std::max(extent.max, v);
    }
  }
  return extent;
}

void ExpectSameExtent(const MonitorRecord& record, const Samples& samples, std::size_t curve,
                      std::size_t first, std::size_t last) {
  // Exact comparison is right here, since an extent picks stored samples and computes no new
  // values. Without a finite sample min and max are left out of the comparison.
  const auto got = record.CurveExtent(curve, first, last);
  const auto want = Scan(samples.curves[curve], first, last);
  ASSERT_EQ(got.any_finite, want.any_finite) << curve << " [" << first << ", " << last << ")";
  ASSERT_EQ(got.any_gap, want.any_gap) << curve << " [" << first << ", " << last << ")";
  if (want.any_finite) {
    ASSERT_EQ(got.min, want.min) << curve << " [" << first << ", " << last << ")";
    ASSERT_EQ(got.max, want.max) << curve << " [" << first << ", " << last << ")";
  }
}

std::vector<std::string> FolderEntries(const std::filesystem::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    names.push_back(entry.path().filename().string());
  }
  return names;
}

// The count includes the descriptor that the iterator itself holds on the folder. It is there in
// every call, so it cancels out when two counts are compared.
std::size_t OpenFiles() {
  return static_cast<std::size_t>(std::distance(
      std::filesystem::directory_iterator("/proc/self/fd"), std::filesystem::directory_iterator()));
}

std::size_t ResidentBytes() {
  std::ifstream statm("/proc/self/statm");
  std::size_t size = 0, resident = 0;
  // The first two fields of statm are the total and the resident size, both in pages, hence the
  // product with the page size.
  statm >> size >> resident;
  return resident * static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
}

TEST(MonitorRecord, CurveExtentMatchesAScanInMemoryAndSpilled) {
  // Declared before the records, so it is destroyed after them and outlasts their use of the
  // folder.
  TempDir dir;
  // Sizes on both sides of a bucket, of each summary level, and of a chunk of the file.
  const std::size_t sizes[] = {1,     255,   256,   257,   4095,  4096,   4097,    16383,
                               16384, 16385, 65535, 65536, 65537, 100000, 1048575, 1048577};
  std::mt19937_64 random(7);
  for (const bool spilled : {false, true}) {
    for (const std::size_t size : sizes) {
      SCOPED_TRACE(::testing::Message() << "size " << size << (spilled ? " spilled" : ""));
      const Samples samples = MakeSamples(size, 3, static_cast<unsigned>(size));
      MonitorRecord record;
      if (spilled) record.set_storage({0, dir.path().string()});
      Record(record, samples);
      ASSERT_EQ(record.size(), size);
      // With a budget of 0 a record that has just filled its first chunk is still in memory; the
      // next sample makes it spill. So kChunk samples give false and kChunk + 1 give true.
      EXPECT_EQ(record.spilled(), spilled && size > kChunk);
      std::uniform_int_distribution<std::size_t> step(0, size);
      std::uniform_int_distribution<std::size_t> span(0, 700);
      for (int trial = 0; trial < 60; ++trial) {
        // Long ranges anywhere, short ones that stay within a bucket or two.
        std::size_t first = step(random), last = step(random);
        if (first > last) std::swap(first, last);
        ExpectSameExtent(record, samples, trial % 3, first, last);
        first = step(random);
        // The span may be 0 or reach past the last sample, which covers empty and clipped ranges
        // too.
        ExpectSameExtent(record, samples, trial % 3, first, first + span(random));
      }
      // Ranges with ends on the boundaries of buckets and levels, and past the end.
      for (const std::size_t edge : {std::size_t{256}, std::size_t{4096}, std::size_t{65536}}) {
        for (std::size_t a = 0; a <= size && a <= 4 * edge; a += edge) {
          // For edge 256 and a = 256 the ranges start at 256 and at 255 and end at 511, 512, 513,
          // the size and 5 past it. An error of one step at either end of a bucket therefore shows
          // up.
          for (const std::size_t b : {a + edge - 1, a + edge, a + edge + 1, size, size + 5}) {
            for (std::size_t curve = 0; curve < 3; ++curve) {
              ExpectSameExtent(record, samples, curve, a, b);
              if (a > 0) ExpectSameExtent(record, samples, curve, a - 1, b);
            }
          }
        }
      }
      EXPECT_FALSE(record.CurveExtent(0, size, size + 10).any_gap);
      EXPECT_FALSE(record.CurveExtent(0, 5, 5).any_finite);
    }
  }
}

// Times of every kind a run makes: even steps, uneven ones, repeated times and a jump.
TEST(MonitorRecord, StepFromMatchesAScan) {
  std::mt19937 random(7);
  std::uniform_real_distribution<double> uniform(0.0, 1.0);
  const std::vector<std::function<double(std::size_t)>> shapes = {
      [](std::size_t k) { return 0.01 * static_cast<double>(k); },
      [](std::size_t k) { return std::pow(static_cast<double>(k), 1.5); },
      [](std::size_t k) { return static_cast<double>(k / 3); },
      [](std::size_t k) { return k < 500 ? static_cast<double>(k) : 1e6 + static_cast<double>(k); },
  };
  for (std::size_t shape = 0; shape < shapes.size(); ++shape) {
    MonitorRecord record;
    record.Reset(0);
    const std::size_t n = 1000;
    // With no curves there is no row to read, so a null pointer is passed.
    for (std::size_t k = 0; k < n; ++k) record.Append(shapes[shape](k), nullptr);
    const double end = record.Time(n - 1);
    for (int probe = 0; probe < 300; ++probe) {
      const std::size_t from = probe % 5 == 0 ? 0 : static_cast<std::size_t>(uniform(random) * n);
      // Times on samples, between them, and beyond both ends.
      double time = probe % 3 == 0 ? record.Time(static_cast<std::size_t>(uniform(random) * n))
                                   : -1 + uniform(random) * (end + 2);
      for (const bool after : {false, true}) {
        // The expected step is the first one not before from whose time is at least the given
        // time, or greater than it when after is set; n means there is none. With times 0, 0, 0,
        // 1, 1, 1 and time 1, a search from 0 gives 3, and 6 with after.
        std::size_t expected = from;
        while (expected < n &&
               (after ? record.Time(expected) <= time : record.Time(expected) < time)) {
          ++expected;
        }
        ASSERT_EQ(record.StepFrom(from, time, after), expected)
            << shape << " from " << from << " time " << time << " after " << after;
      }
    }
  }
  MonitorRecord empty;
  EXPECT_EQ(empty.StepFrom(0, 1.0), 0u);
}

// Compares the length of a run of samples sharing a property, counted in either direction, with a
// count made one sample at a time.
TEST(MonitorRecord, StretchLengthMatchesAScan) {
  TempDir dir;
  std::mt19937_64 random(11);
  for (const bool spilled : {false, true}) {
    for (const std::size_t size : {std::size_t{300}, std::size_t{70000}, std::size_t{1100000}}) {
      SCOPED_TRACE(::testing::Message() << "size " << size << (spilled ? " spilled" : ""));
      const Samples samples = MakeSamples(size, 3, static_cast<unsigned>(size) + 1);
      MonitorRecord record;
      if (spilled) record.set_storage({0, dir.path().string()});
      Record(record, samples);
      std::uniform_int_distribution<std::size_t> step(0, size);
      for (int trial = 0; trial < 300; ++trial) {
        const std::size_t curve = trial % 3;
        const std::vector<double>& values = samples.curves[curve];
        const std::size_t from = step(random);
        // Every fourth trial sets a limit as long as the record, so there the end of the data is
        // what bounds the stretch; the others use limits of varied, mostly shorter lengths.
        const std::size_t most = trial % 4 == 0 ? size : step(random) / (1 + trial % 7);
        const bool backwards = trial % 2 == 1;
        // Forwards the stretch begins with sample from itself, backwards with the one before it:
        // from = 5 reads 5, 6, 7 or 4, 3, 2.
        const auto at = [&](std::size_t i) { return values[backwards ? from - 1 - i : from + i]; };
        // Keeps at() inside the data. Backwards only from samples exist, and one more would wrap
        // the unsigned index. With no room there is not even a first sample to compare with, so
        // the trial is skipped.
        const std::size_t room = std::min(most, backwards ? from : size - from);
        if (room == 0) continue;
        // Both kinds of property drawing asks about: finite or not like the first sample, and
        // within a band of values around it (one pixel).
        const double first = at(0);
        const bool finite = std::isfinite(first);
        // A first sample of 10 gives the band 7 to 13, ends included. If the first sample is a
        // gap, in_band rejects it at once and the expected length is 0.
        const double low = finite ? first - 3 : 0, high = finite ? first + 3 : 0;
        const auto in_band = [&](double v) { return std::isfinite(v) && v >= low && v <= high; };
        const auto like_first = [&](double v) { return bool(std::isfinite(v)) == finite; };
        std::size_t band = 0, like = 0;
        while (band < room && in_band(at(band))) ++band;
        while (like < room && like_first(at(like))) ++like;
        SCOPED_TRACE(::testing::Message() << "curve " << curve << " from " << from << " most "
                                          << most << (backwards ? " backwards" : ""));
        // The two callbacks must agree: the one on an extent may say yes only if the one on a
        // value would for every sample it sums up. Hence the band also demands that there is no
        // gap, which min and max alone do not reveal.
        EXPECT_EQ(record.StretchLength(curve, from, most, backwards, in_band,
                                       [&](const MonitorRecord::Extent& e) {
                                         return e.any_finite && !e.any_gap && e.min >= low &&
                                                e.max <= high;
                                       }),
                  band);
        EXPECT_EQ(record.StretchLength(curve, from, most, backwards, like_first,
                                       [&](const MonitorRecord::Extent& e) {
                                         // Like a finite first sample means no gap at all; like a
                                         // gap means nothing finite at all. A mixed extent fails
                                         // both.
                                         return finite ? !e.any_gap : !e.any_finite;
                                       }),
                  like);
      }
    }
  }
}

TEST(MonitorRecord, SpillsToAnUnnamedFileAndReadsEverySampleBack) {
  TempDir dir;
  const std::filesystem::path cache = dir.path() / "cache" / "tarn";
  // Taken before the record exists, as the baselines for the checks on descriptors and memory at
  // the end.
  const std::size_t files_before = OpenFiles();
  const std::size_t resident_before = ResidentBytes();
  constexpr std::size_t kSteps = 4'000'000;  // 160 MB of samples
  constexpr std::size_t kCurves = 4;
  const auto value = [](std::size_t curve, std::size_t k) {
    // Computed from the indices instead of stored, so the expected values add nothing to the
    // resident size. The curves differ, which exposes mixed-up columns: at k = 0 curve 0 is 0 and
    // curve 1 is 0 - 1000003 % 7 = -4. The 7 keeps the divisor above zero.
    return static_cast<double>(k) * 0.5 - static_cast<double>(curve * 1000003 % (k + 7));
  };
  MonitorRecord record;
  record.set_storage({0, cache.string()});
  record.Reset(kCurves);
  double row[kCurves];
  for (std::size_t k = 0; k < kSteps; ++k) {
    for (std::size_t i = 0; i < kCurves; ++i) row[i] = value(i, k);
    ASSERT_TRUE(record.Append(static_cast<double>(k) * 1e-3, row));
  }
  ASSERT_TRUE(record.spilled());
  // The folder is made private to the user and holds no name of the file.
  EXPECT_EQ(std::filesystem::status(cache).permissions(), std::filesystem::perms::owner_all);
  EXPECT_EQ(FolderEntries(cache), std::vector<std::string>{});
  // Mismatches are counted and checked once, which spares an assertion for each of the 20 million
  // numbers.
  std::size_t wrong = 0;
  for (std::size_t k = 0; k < kSteps; ++k) {
    wrong += record.Time(k) != static_cast<double>(k) * 1e-3;
    for (std::size_t i = 0; i < kCurves; ++i) wrong += record.Value(i, k) != value(i, k);
  }
  EXPECT_EQ(wrong, 0u);
  // Read backwards, curve by curve, as a zoomed picture jumps around.
  for (std::size_t i = 0; i < kCurves; ++i) {
    // The test comes before the decrement, so k runs from kSteps - 1 down to 0 without the
    // unsigned counter wrapping inside the loop.
    for (std::size_t k = kSteps; k-- > 0;) wrong += record.Value(i, k) != value(i, k);
  }
  EXPECT_EQ(wrong, 0u);
  // Neither the samples written nor those read back stay resident.
  EXPECT_LT(ResidentBytes(), resident_before + (std::size_t{64} << 20));
  EXPECT_EQ(MonitorRecord::ProcessMemoryInUse(), 0u);
  // Reset alone has to close the file: the record is still alive when the descriptors are counted.
  record.Reset(0);
  EXPECT_FALSE(record.spilled());
  EXPECT_EQ(OpenFiles(), files_before);
  EXPECT_EQ(FolderEntries(cache), std::vector<std::string>{});
}

TEST(MonitorRecord, MemoryBudgetsPerRecordAndForTheProcess) {
  TempDir dir;
  const std::size_t chunk_bytes = 2 * kChunk * sizeof(double);  // one curve and the times
  // This limit holds for every record in the process, so it is restored at the end of the test.
  MonitorRecord::SetProcessMemoryBudget(5 * chunk_bytes);
  const double value = 1.5;
  const auto fill = [&](MonitorRecord& record, std::size_t chunks) {
    record.Reset(1);
    // The one sample beyond the last full chunk makes the record settle where that chunk goes. The
    // chunk this sample begins is not in the expected counts: a holds 2 chunks and one sample but
    // is charged for 2.
    for (std::size_t k = 0; k < chunks * kChunk + 1; ++k) {
      ASSERT_TRUE(record.Append(static_cast<double>(k), &value));
    }
  };
  MonitorRecord a, b, c;
  for (MonitorRecord* record : {&a, &b, &c}) record->set_storage({3 * chunk_bytes, dir.path()});
  fill(a, 2);  // fits its own budget
  EXPECT_FALSE(a.spilled());
  EXPECT_EQ(MonitorRecord::ProcessMemoryInUse(), 2 * chunk_bytes);
  fill(b, 6);  // its own budget ends after three chunks
  EXPECT_TRUE(b.spilled());
  // Two chunks of a and three of b use up all five; the rest of b is in its file.
  EXPECT_EQ(MonitorRecord::ProcessMemoryInUse(), 5 * chunk_bytes);
  fill(c, 2);  // the process has no room left
  EXPECT_TRUE(c.spilled());
  EXPECT_EQ(MonitorRecord::ProcessMemoryInUse(), 5 * chunk_bytes);
  for (MonitorRecord* record : {&a, &b, &c}) {
    EXPECT_EQ(record->Time(record->size() - 1), static_cast<double>(record->size() - 1));
    EXPECT_EQ(record->CurveExtent(0, 0, record->size()).max, value);
  }
  // Either form of Reset gives the charged memory back. c was never charged for a chunk, so it
  // needs no reset for the count to reach 0.
  b.Reset(1);
  a.Reset(0);
  EXPECT_EQ(MonitorRecord::ProcessMemoryInUse(), 0u);
  MonitorRecord::SetProcessMemoryBudget(MonitorRecord::kProcessMemoryBudget);
}

// Mounts a 1 MB file system for the temporary file; needs the right to mount.
class SmallDisk {
 public:
  explicit SmallDisk(const std::filesystem::path& folder) : folder_(folder) {
    std::filesystem::create_directories(folder);
    // The mount point has to exist first. A refused mount is only remembered, so that the test can
    // skip itself.
    mounted_ = mount("tmpfs", folder.c_str(), "tmpfs", 0, "size=1m,mode=0700") == 0;
  }
  ~SmallDisk() {
    // Detaching works even while a file on the mount is still open; the file system goes away once
    // its last user closes it.
    if (mounted_) umount2(folder_.c_str(), MNT_DETACH);
  }
  bool mounted() const { return mounted_; }

 private:
  // A copy, because the caller passes a temporary path that is gone by the time the destructor
  // runs.
  std::filesystem::path folder_;
  bool mounted_ = false;
};

TEST(MonitorRecord, StopsWhenTheDiskIsFullAndKeepsWhatItHas) {
  TempDir dir;
  // Destroyed before dir, so the mount is detached before the temporary folder goes.
  SmallDisk disk(dir.path() / "small");
  if (!disk.mounted()) GTEST_SKIP() << "cannot mount a small file system here";
  MonitorRecord record;
  record.set_storage({0, (dir.path() / "small").string()});
  record.Reset(1);
  std::size_t k = 0;
  // Time and value both equal the step number, so what the record kept can be checked without a
  // second copy. The loop ends with the first sample refused.
  for (double v = 0; record.Append(static_cast<double>(k), &v); v = static_cast<double>(++k)) {
    // 100 chunks are about 25 MB, far more than the disk holds, so a record that never stops fails
    // here instead of looping on.
    ASSERT_LT(k, 100 * kChunk);
  }
  // A chunk is 256 KB: the disk takes a few, the chunk that did not fit stays in memory.
  EXPECT_EQ(record.size() % kChunk, 0u);
  EXPECT_GE(record.size(), 2 * kChunk);
  // The first missing time equals the number of samples kept, since step k has time k.
  EXPECT_EQ(record.missing_from(), static_cast<double>(record.size()));
  // rfind from position 0 can match only at the start, so this tests the beginning of the message
  // and leaves the rest free.
  EXPECT_EQ(record.stop_reason().rfind("磁盘空间不足", 0), 0u) << record.stop_reason();
  double v = 0;
  EXPECT_FALSE(record.Append(1e9, &v));
  // A later refusal at time 1e9 must not move the point from which samples are missing.
  EXPECT_EQ(record.missing_from(), static_cast<double>(record.size()));
  std::size_t wrong = 0;
  for (std::size_t j = 0; j < record.size(); ++j) {
    wrong +=
        record.Time(j) != static_cast<double>(j) || record.Value(0, j) != static_cast<double>(j);
  }
  EXPECT_EQ(wrong, 0u);
  EXPECT_EQ(record.CurveExtent(0, 0, record.size()).max, static_cast<double>(record.size() - 1));
  // Reset clears the stopped state along with the data, so the same record accepts samples again.
  record.Reset(1);
  EXPECT_TRUE(record.Append(0, &v));
  EXPECT_EQ(record.missing_from(), std::nullopt);
}

}  // namespace
}  // namespace tarn::testing
