#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace tarn {

// The samples a monitor records in one run: a time and one value per curve at every step, kept
// exactly. Readers ask for single samples and for the extent of a curve over a range of steps,
// which is what drawing a line chart needs per pixel column.
//
// Samples live in chunks of kChunkSteps steps, each holding the times and then every curve's
// values as contiguous columns. Chunks stay in memory up to a budget (per record and for the
// whole process); later ones go to an unnamed temporary file in the user's cache folder, read
// back in blocks of one bucket of one column through a small cache. Beside the samples a
// summary of per-bucket minimum, maximum and gap count, at several resolutions, answers
// CurveExtent with a few bucket reads and at most a bucket of samples at each end.
//
// Reading is not safe while another thread appends or reads: readers share the block cache.
class MonitorRecord {
 public:
  static constexpr std::size_t kChunkSteps = 16384;
  static constexpr std::size_t kBucketSteps = 256;
  static constexpr std::size_t kLevelFanout = 16;
  static constexpr std::size_t kMemoryBudget = std::size_t{64} << 20;
  static constexpr std::size_t kProcessMemoryBudget = std::size_t{512} << 20;

  // Where a record keeps its samples: set before recording; Reset keeps it.
  struct Storage {
    std::size_t memory_budget = kMemoryBudget;  // bytes of chunks kept in memory
    std::string spill_dir;                      // folder of the temporary file; empty: the
                                                // user's cache folder
  };

  MonitorRecord() = default;
  ~MonitorRecord();
  MonitorRecord(const MonitorRecord&) = delete;
  MonitorRecord& operator=(const MonitorRecord&) = delete;

  // Discards every sample and starts a record of `curves` curves.
  void Reset(std::size_t curves);
  // Exchanges the samples, wherever they live, with `other`; each keeps its storage settings.
  void SwapSamples(MonitorRecord& other) noexcept;
  // Records one step: `values` holds curve_count() values. False once recording has stopped
  // (no room left to keep samples); the step is then not recorded.
  bool Append(double time, const double* values) {
    const std::size_t slot = size_ & kChunkMask;
    if (slot == 0 || stopped_) [[unlikely]] {
      if (!StartChunk(time)) return false;
    }
    double* tail = tail_.get();
    tail[slot] = time;
    for (std::size_t i = 0; i < curves_; ++i) tail[(i + 1) * kChunkSteps + slot] = values[i];
    ++size_;
    if ((size_ & (kBucketSteps - 1)) == 0) [[unlikely]] {
      SummarizeLastBucket();
    }
    return true;
  }

  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  std::size_t curve_count() const { return curves_; }
  double Time(std::size_t step) const { return *Sample(0, step); }
  double Value(std::size_t curve, std::size_t step) const { return *Sample(curve + 1, step); }

  // The first step from `from` on whose time is not before `time` (after it, with `after`);
  // size() when there is none. The times of a run only grow, mostly by one step: a guess from
  // the first and last time, a search outwards from it, then a binary search, so that a record
  // in its file is read at a few places, not at one per probe.
  std::size_t StepFrom(std::size_t from, double time, bool after = false) const;

  // Extent of the finite values of a curve over steps [first, last).
  struct Extent {
    double min = 0.0;
    double max = 0.0;
    bool any_finite = false;  // min and max are set
    bool any_gap = false;     // a value that is not finite (NaN or an infinity) lies in the range
  };
  Extent CurveExtent(std::size_t curve, std::size_t first, std::size_t last) const;

  // How many steps from `from` on (backwards from before `from` when `backwards`), at most
  // `most`, keep a property of their values. `keeps_value(v)` tells it for one sample and
  // `keeps(extent)` for a range, and it must hold for a range exactly when it holds for every
  // part (such as "all finite", or "all on one pixel"). Costs at most a bucket of samples at
  // each end and a few summary buckets per level, however long the stretch.
  template <class KeepsValue, class Keeps>
  std::size_t StretchLength(std::size_t curve, std::size_t from, std::size_t most, bool backwards,
                            const KeepsValue& keeps_value, const Keeps& keeps) const;

  // When recording stopped early: the time of the first step that is missing.
  std::optional<double> missing_from() const { return missing_from_; }
  // Why recording stopped, as a short sentence for the user; empty while it goes on.
  const std::string& stop_reason() const { return stop_reason_; }

  void set_storage(Storage storage) { storage_ = std::move(storage); }
  const Storage& storage() const { return storage_; }
  // Whether some samples live in the temporary file.
  bool spilled() const { return fd_ >= 0; }

  // Bytes of full chunks that all records of the process keep in memory (besides the chunk each
  // is filling), and the limit on them (for tests; kProcessMemoryBudget unless set).
  static std::size_t ProcessMemoryInUse();
  static void SetProcessMemoryBudget(std::size_t bytes);

 private:
  static constexpr std::size_t kChunkMask = kChunkSteps - 1;
  static constexpr int kChunkShift = 14;
  static_assert(std::size_t{1} << kChunkShift == kChunkSteps);
  static_assert(kChunkSteps % kBucketSteps == 0);

  struct Chunk {
    std::unique_ptr<double[]> memory;  // null: in the file at `offset`
    std::uint64_t offset = 0;
  };
  struct Bucket {
    double min = kNoMin;   // of the finite values; +inf when there is none
    double max = -kNoMin;  // -inf when there is none
    bool any_gap = false;
    // Buckets of samples only: all finite, and never falling (rising) or never rising (falling),
    // so that the extent of any part of it is that of the part's first and last samples.
    bool rising = false;
    bool falling = false;
  };
  static constexpr double kNoMin = std::numeric_limits<double>::infinity();
  // Widen `into` by steps [first, last) of one bucket, using the bucket's summary where it
  // answers without reading the samples.
  void AddPartOfBucket(std::size_t curve, std::size_t first, std::size_t last, Bucket& into) const;
  // Widen `into` by raw values, or by a bucket of them.
  static void AddValues(const double* values, std::size_t count, Bucket& into);
  static void AddBucket(const Bucket& bucket, Bucket& into);
  static constexpr std::uint64_t kNoBlock = ~std::uint64_t{0};

  // Where the sample of a column (0 the times, then one per curve) at `step` is; the samples
  // after it up to the end of its chunk, or of its block when read from the file, follow it.
  const double* Sample(std::size_t column, std::size_t step) const {
    const std::size_t chunk = step >> kChunkShift;
    const std::size_t at = column * kChunkSteps + (step & kChunkMask);
    if (chunk < chunks_.size()) {
      return chunks_[chunk].memory ? chunks_[chunk].memory.get() + at : FileSample(column, step);
    }
    return tail_.get() + at;
  }
  const double* FileSample(std::size_t column, std::size_t step) const;
  // Before the first step of a chunk: makes room for it. False when recording has stopped.
  bool StartChunk(double time);
  // Empty on success, else why not.
  std::string WriteChunk(const double* data, std::uint64_t offset);
  std::string OpenFile();
  void Stop(double time, std::string reason);
  void SummarizeLastBucket();
  void ScanRaw(std::size_t curve, std::size_t first, std::size_t last, Bucket& into) const;
  void Free();

  Storage storage_;
  std::size_t curves_ = 0;
  std::size_t size_ = 0;
  std::size_t chunk_bytes_ = kChunkSteps * sizeof(double);  // of a record without curves
  std::vector<Chunk> chunks_;                               // full chunks
  std::unique_ptr<double[]> tail_;                          // the chunk being filled
  std::size_t bytes_in_memory_ = 0;
  // summary_[curve][level]: bucket b of level l covers steps of kBucketSteps * 16^l each.
  std::vector<std::vector<std::vector<Bucket>>> summary_;

  std::string spill_dir_;
  int fd_ = -1;
  std::uint64_t file_size_ = 0;
  // Blocks read from the file: two ways per set, keyed by block number (see FileSample).
  mutable std::unique_ptr<double[]> cache_;
  mutable std::vector<std::uint64_t> cache_keys_;
  mutable std::vector<std::uint8_t> cache_older_;  // per set: the way to replace next
  mutable std::uint64_t hot_key_ = kNoBlock;       // the block read last, and where it is
  mutable const double* hot_block_ = nullptr;
  mutable double spare_[kBucketSteps];  // the block, when there is no room for the cache

  bool stopped_ = false;
  std::optional<double> missing_from_;
  std::string stop_reason_;
};

template <class KeepsValue, class Keeps>
std::size_t MonitorRecord::StretchLength(std::size_t curve, std::size_t from, std::size_t most,
                                         bool backwards, const KeepsValue& keeps_value,
                                         const Keeps& keeps) const {
  if (curve >= curves_) return 0;
  from = std::min(from, size_);
  most = std::min(most, backwards ? from : size_ - from);
  const std::size_t column = curve + 1;
  const auto keeps_bucket = [&](const Bucket& bucket) {
    Extent extent;
    extent.any_finite = bucket.min <= bucket.max;
    if (extent.any_finite) {
      extent.min = bucket.min;
      extent.max = bucket.max;
    }
    extent.any_gap = bucket.any_gap;
    return keeps(extent);
  };
  // Samples are read a bucket at a time: a bucket's are contiguous wherever they live.
  constexpr std::size_t kBucketMask = ~(kBucketSteps - 1);
  const auto& levels = summary_[curve];
  const auto span = [](std::size_t level) {
    std::size_t steps = kBucketSteps;
    for (std::size_t l = 0; l < level; ++l) steps *= kLevelFanout;
    return steps;
  };
  if (!backwards) {
    const std::size_t end = from + most;
    // The first step in [a, b), one bucket at most, that does not keep; b when all do.
    const auto raw = [&](std::size_t a, std::size_t b) {
      if (a == b) return b;
      const std::size_t base = a & kBucketMask;
      const double* values = Sample(column, base);
      for (std::size_t k = a; k < b; ++k) {
        if (!keeps_value(values[k - base])) return k;
      }
      return b;
    };
    std::size_t p = from;
    const std::size_t head = std::min(end, (p + kBucketSteps - 1) & kBucketMask);
    if (const std::size_t k = raw(p, head); k < head) return k - from;
    p = head;
    const std::size_t summarised = std::min(end, levels[0].size() * kBucketSteps);
    while (p + kBucketSteps <= summarised) {
      // The largest bucket that starts at p and ends by `summarised`.
      std::size_t level = 0;
      while (level + 1 < levels.size() && p % span(level + 1) == 0 &&
             p + span(level + 1) <= summarised && p / span(level + 1) < levels[level + 1].size()) {
        ++level;
      }
      if (keeps_bucket(levels[level][p / span(level)])) {
        p += span(level);
        continue;
      }
      // Down to the first bucket of level 0 inside it that does not keep.
      while (level > 0) {
        --level;
        while (keeps_bucket(levels[level][p / span(level)])) p += span(level);
      }
      return raw(p, p + kBucketSteps) - from;
    }
    while (p < end) {
      const std::size_t b = std::min(end, (p | (kBucketSteps - 1)) + 1);
      if (const std::size_t k = raw(p, b); k < b) return k - from;
      p = b;
    }
    return most;
  }
  const std::size_t start = from - most;
  // How many steps before b, down to a (one bucket at most), keep.
  const auto raw = [&](std::size_t a, std::size_t b) {
    if (a == b) return b;
    const std::size_t base = (b - 1) & kBucketMask;
    const double* values = Sample(column, base);
    for (std::size_t k = b; k > a; --k) {
      if (!keeps_value(values[k - 1 - base])) return k;
    }
    return a;
  };
  std::size_t p = from;
  // Past the last whole bucket, and down to a bucket boundary.
  const std::size_t summarised = levels[0].size() * kBucketSteps;
  while (p > start && (p > summarised || p % kBucketSteps != 0)) {
    const std::size_t a = std::max(start, (p - 1) & kBucketMask);
    if (const std::size_t k = raw(a, p); k > a) return from - k;
    p = a;
  }
  while (p >= start + kBucketSteps) {
    // The largest bucket that ends at p and starts at `start` or later.
    std::size_t level = 0;
    while (level + 1 < levels.size() && p % span(level + 1) == 0 && p - start >= span(level + 1) &&
           p / span(level + 1) <= levels[level + 1].size()) {
      ++level;
    }
    if (keeps_bucket(levels[level][p / span(level) - 1])) {
      p -= span(level);
      continue;
    }
    while (level > 0) {
      --level;
      while (keeps_bucket(levels[level][p / span(level) - 1])) p -= span(level);
    }
    return from - raw(p - kBucketSteps, p);
  }
  if (p > start) {
    if (const std::size_t k = raw(start, p); k > start) return from - k;
  }
  return most;
}

}  // namespace tarn
