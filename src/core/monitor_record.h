#pragma once

#include <cstddef>
#include <cstdint>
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
    // For tests: the write to the temporary file with this number (from 1, counted per
    // record) fails as on a full disk; 0 fails none.
    std::size_t failing_write = 0;
  };

  MonitorRecord() = default;
  ~MonitorRecord();
  MonitorRecord(const MonitorRecord&) = delete;
  MonitorRecord& operator=(const MonitorRecord&) = delete;

  // Discards every sample and starts a record of `curves` curves.
  void Reset(std::size_t curves);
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

  // Extent of the finite values of a curve over steps [first, last).
  struct Extent {
    double min = 0.0;
    double max = 0.0;
    bool any_finite = false;  // min and max are set
    bool any_gap = false;     // a value that is not finite (NaN or an infinity) lies in the range
  };
  Extent CurveExtent(std::size_t curve, std::size_t first, std::size_t last) const;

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
    double min;  // of the finite values; +inf when there is none
    double max;  // -inf when there is none
    std::uint64_t gaps;
  };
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
  std::size_t writes_ = 0;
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

}  // namespace tarn
