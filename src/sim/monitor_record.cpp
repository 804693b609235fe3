#include "monitor_record.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <limits>
#include <new>

#include "base/user_dirs.h"

namespace tarn {

namespace {

// Samples come back from the file in blocks of one bucket of one column, read with pread and
// kept in a cache of 8 MB: a picture needs a block or two per pixel column at the ends of its
// ranges, and a scan of any length needs no more than the cache. (Through a mapping each read
// would map a whole folio of the page cache, often a megabyte, into the process.)
constexpr int kCacheSetBits = 11;
constexpr std::size_t kCacheSets = std::size_t{1} << kCacheSetBits;
constexpr std::size_t kCacheWays = 2;

std::atomic<std::size_t> process_in_use{0};
std::atomic<std::size_t> process_budget{MonitorRecord::kProcessMemoryBudget};

bool ReserveProcessMemory(std::size_t bytes) {
  std::size_t used = process_in_use.load(std::memory_order_relaxed);
  do {
    if (used + bytes > process_budget.load(std::memory_order_relaxed)) return false;
  } while (!process_in_use.compare_exchange_weak(used, used + bytes, std::memory_order_relaxed));
  return true;
}

std::string ErrorText(int error) {
  switch (error) {
    case ENOSPC:
      return "磁盘空间不足";
    case EDQUOT:
      return "超出磁盘配额";
    case EFBIG:
      return "临时文件超出了大小限制";
    case ENOMEM:
      return "内存不足";
    default:
      return std::strerror(error);
  }
}

// Creates the folder and its missing parents, each private to the user.
int MakeFolders(const std::string& path) {
  for (std::size_t end = path.find('/', 1);; end = path.find('/', end + 1)) {
    const std::string part = path.substr(0, end);
    if (mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) return errno;
    if (end == std::string::npos) break;
  }
  struct stat info;
  if (stat(path.c_str(), &info) != 0) return errno;
  return S_ISDIR(info.st_mode) ? 0 : ENOTDIR;
}

std::size_t RoundUp(std::size_t value, std::size_t unit) {
  return (value + unit - 1) / unit * unit;
}

}  // namespace

MonitorRecord::~MonitorRecord() {
  Free();
}

std::size_t MonitorRecord::ProcessMemoryInUse() {
  return process_in_use.load();
}

void MonitorRecord::SetProcessMemoryBudget(std::size_t bytes) {
  process_budget.store(bytes);
}

void MonitorRecord::Free() {
  cache_.reset();
  cache_keys_.clear();
  cache_keys_.shrink_to_fit();
  cache_older_.clear();
  cache_older_.shrink_to_fit();
  hot_key_ = kNoBlock;
  hot_block_ = nullptr;
  if (fd_ >= 0) close(fd_);
  fd_ = -1;
  file_size_ = 0;
  chunks_.clear();
  chunks_.shrink_to_fit();
  tail_.reset();
  process_in_use.fetch_sub(bytes_in_memory_);
  bytes_in_memory_ = 0;
  summary_.clear();
  summary_.shrink_to_fit();
  size_ = 0;
}

void MonitorRecord::SwapSamples(MonitorRecord& other) noexcept {
  using std::swap;
  swap(curves_, other.curves_);
  swap(size_, other.size_);
  swap(chunk_bytes_, other.chunk_bytes_);
  swap(chunks_, other.chunks_);
  swap(tail_, other.tail_);
  swap(bytes_in_memory_, other.bytes_in_memory_);
  swap(summary_, other.summary_);
  swap(spill_dir_, other.spill_dir_);
  swap(fd_, other.fd_);
  swap(file_size_, other.file_size_);
  swap(cache_, other.cache_);
  swap(cache_keys_, other.cache_keys_);
  swap(cache_older_, other.cache_older_);
  swap(stopped_, other.stopped_);
  swap(missing_from_, other.missing_from_);
  swap(stop_reason_, other.stop_reason_);
  // The block read last may be each record's own spare block.
  hot_key_ = other.hot_key_ = kNoBlock;
  hot_block_ = other.hot_block_ = nullptr;
}

std::size_t MonitorRecord::StepFrom(std::size_t from, double time, bool after) const {
  const std::size_t n = size_;
  if (from >= n) return n;
  const auto before = [&](std::size_t k) {
    const double t = Time(k);
    return after ? t <= time : t < time;
  };
  // The answer lies in (low, high]: before(low) holds, before(high) does not (or high is n).
  std::size_t low = 0, high = n;
  const double t0 = Time(from), t1 = Time(n - 1);
  std::size_t guess = from;
  if (t1 > t0 && time > t0) {
    const double at = (time - t0) / (t1 - t0) * static_cast<double>(n - 1 - from);
    guess = from + static_cast<std::size_t>(std::min(at, static_cast<double>(n - 1 - from)));
  }
  if (before(guess)) {
    low = guess;
    for (std::size_t stride = 1;; stride *= 2) {
      if (n - low <= stride) {
        high = n;
        break;
      }
      if (!before(low + stride)) {
        high = low + stride;
        break;
      }
      low += stride;
    }
  } else {
    high = guess;
    for (std::size_t stride = 1;; stride *= 2) {
      if (high - from < stride) {
        if (!before(from)) return from;
        low = from;
        break;
      }
      if (before(high - stride)) {
        low = high - stride;
        break;
      }
      high -= stride;
    }
    if (high == from) return from;
  }
  while (high - low > 1) {
    const std::size_t mid = low + (high - low) / 2;
    if (before(mid)) {
      low = mid;
    } else {
      high = mid;
    }
  }
  return high;
}

void MonitorRecord::Reset(std::size_t curves) {
  Free();
  curves_ = curves;
  chunk_bytes_ = (curves + 1) * kChunkSteps * sizeof(double);
  summary_.assign(curves, std::vector<std::vector<Bucket>>(1));
  stopped_ = false;
  missing_from_.reset();
  stop_reason_.clear();
}

// The full tail chunk stays in memory while the budgets allow and goes to the temporary file
// otherwise.
bool MonitorRecord::StartChunk(double time) {
  if (stopped_) return false;
  const std::size_t doubles = chunk_bytes_ / sizeof(double);
  if (tail_) {
    if (bytes_in_memory_ + chunk_bytes_ <= storage_.memory_budget &&
        ReserveProcessMemory(chunk_bytes_)) {
      bytes_in_memory_ += chunk_bytes_;
      chunks_.push_back({std::move(tail_), 0});
    } else if (std::string failure = WriteChunk(tail_.get(), file_size_); failure.empty()) {
      chunks_.push_back({nullptr, file_size_});
      file_size_ += chunk_bytes_;
      return true;
    } else {
      // The chunk that could not be written is already in memory: keep it, so that every step
      // recorded so far stays readable.
      process_in_use.fetch_add(chunk_bytes_);
      bytes_in_memory_ += chunk_bytes_;
      chunks_.push_back({std::move(tail_), 0});
      Stop(time, std::move(failure));
      return false;
    }
  }
  tail_.reset(new (std::nothrow) double[doubles]);
  if (!tail_) {
    Stop(time, ErrorText(ENOMEM));
    return false;
  }
  return true;
}

std::string MonitorRecord::OpenFile() {
  spill_dir_ = storage_.spill_dir.empty() ? UserCacheDir() : storage_.spill_dir;
  if (spill_dir_.empty()) return "找不到用户的缓存文件夹";
  if (const int error = MakeFolders(spill_dir_); error != 0) {
    return "无法创建缓存文件夹 " + spill_dir_ + "：" + ErrorText(error);
  }
  fd_ = open(spill_dir_.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  if (fd_ < 0 && (errno == EOPNOTSUPP || errno == EISDIR)) {
    // A file system without unnamed files: a named one, unlinked at once.
    std::string name = spill_dir_ + "/monitor-XXXXXX";
    fd_ = mkostemp(name.data(), O_CLOEXEC);
    if (fd_ >= 0) unlink(name.c_str());
  }
  if (fd_ < 0) {
    return "无法在缓存文件夹 " + spill_dir_ + " 中建立临时文件：" + ErrorText(errno);
  }
  return {};
}

std::string MonitorRecord::WriteChunk(const double* data, std::uint64_t offset) {
  if (fd_ < 0) {
    if (std::string failure = OpenFile(); !failure.empty()) return failure;
  }
  int error = 0;
  const char* bytes = reinterpret_cast<const char*>(data);
  std::size_t left = chunk_bytes_;
  while (left > 0) {
    const ssize_t written = pwrite(fd_, bytes, left, static_cast<off_t>(offset));
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) {
      error = written < 0 ? errno : ENOSPC;
      break;
    }
    bytes += written;
    offset += static_cast<std::uint64_t>(written);
    left -= static_cast<std::size_t>(written);
  }
  if (error == 0) return {};
  // Gives back the space a partial write took, for whatever else needs the disk; should that
  // fail too, the space returns when the file is closed, and nothing reads past file_size_.
  const int truncated = ftruncate(fd_, static_cast<off_t>(file_size_));
  static_cast<void>(truncated);
  return ErrorText(error) + "（缓存文件夹 " + spill_dir_ + "）";
}

void MonitorRecord::Stop(double time, std::string reason) {
  stopped_ = true;
  missing_from_ = time;
  stop_reason_ = std::move(reason);
}

void MonitorRecord::AddValues(const double* values, std::size_t count, Bucket& into) {
  std::size_t k = 0;
#ifdef __SSE2__
  // Drawing scans up to a bucket of samples at each end of every pixel column, and compilers
  // leave the plain loop below scalar (a conditional min is not a min to them). The fast path
  // assumes every value finite and checks that on the way; minpd and maxpd return their second
  // operand when the first is NaN, so a NaN cannot spoil the bounds meanwhile.
  if (count >= 8) {
    __m128d low0 = _mm_set1_pd(into.min), low1 = low0, low2 = low0, low3 = low0;
    __m128d high0 = _mm_set1_pd(into.max), high1 = high0, high2 = high0, high3 = high0;
    __m128d odd = _mm_setzero_pd();
    const auto add = [&odd](__m128d v, __m128d& low, __m128d& high) {
      low = _mm_min_pd(v, low);
      high = _mm_max_pd(v, high);
      const __m128d zero_if_finite = _mm_sub_pd(v, v);
      odd = _mm_or_pd(odd, _mm_cmpunord_pd(zero_if_finite, zero_if_finite));
    };
    for (; k + 8 <= count; k += 8) {
      add(_mm_loadu_pd(values + k), low0, high0);
      add(_mm_loadu_pd(values + k + 2), low1, high1);
      add(_mm_loadu_pd(values + k + 4), low2, high2);
      add(_mm_loadu_pd(values + k + 6), low3, high3);
    }
    if (_mm_movemask_pd(odd) != 0) {
      k = 0;  // a NaN or an infinity: the careful loop takes the whole range
    } else {
      const __m128d lo = _mm_min_pd(_mm_min_pd(low0, low1), _mm_min_pd(low2, low3));
      const __m128d hi = _mm_max_pd(_mm_max_pd(high0, high1), _mm_max_pd(high2, high3));
      alignas(16) double lows[2], highs[2];
      _mm_store_pd(lows, lo);
      _mm_store_pd(highs, hi);
      into.min = std::min(lows[0], lows[1]);
      into.max = std::max(highs[0], highs[1]);
    }
  }
#endif
  double low = into.min, high = into.max;
  bool any_gap = false;
  for (; k < count; ++k) {
    const double v = values[k];
    const bool finite = v - v == 0;  // 0 exactly for finite values only
    low = finite && v < low ? v : low;
    high = finite && v > high ? v : high;
    any_gap |= !finite;
  }
  into.min = low;
  into.max = high;
  into.any_gap |= any_gap;
}

void MonitorRecord::AddBucket(const Bucket& bucket, Bucket& into) {
  into.min = std::min(into.min, bucket.min);
  into.max = std::max(into.max, bucket.max);
  into.any_gap |= bucket.any_gap;
}

void MonitorRecord::SummarizeLastBucket() {
  const std::size_t slot = (size_ - kBucketSteps) & kChunkMask;
  for (std::size_t curve = 0; curve < curves_; ++curve) {
    const double* values = tail_.get() + (curve + 1) * kChunkSteps + slot;
    Bucket bucket;
    AddValues(values, kBucketSteps, bucket);
    if (!bucket.any_gap) {
      int falls = 0, rises = 0;
      for (std::size_t k = 1; k < kBucketSteps; ++k) {
        falls |= values[k] < values[k - 1];
        rises |= values[k] > values[k - 1];
      }
      bucket.rising = falls == 0;
      bucket.falling = rises == 0;
    }
    auto& levels = summary_[curve];
    levels[0].push_back(bucket);
    // Each full group of kLevelFanout buckets makes one bucket of the level above.
    for (std::size_t level = 0; levels[level].size() % kLevelFanout == 0; ++level) {
      if (level + 1 == levels.size()) levels.emplace_back();
      Bucket merged;
      const auto& below = levels[level];
      for (std::size_t b = below.size() - kLevelFanout; b < below.size(); ++b) {
        AddBucket(below[b], merged);
      }
      levels[level + 1].push_back(merged);
    }
  }
}

void MonitorRecord::ScanRaw(std::size_t curve, std::size_t first, std::size_t last,
                            Bucket& into) const {
  while (first < last) {
    // Contiguous up to the end of the chunk in memory, or of the block read from the file.
    const std::size_t chunk = first >> kChunkShift;
    const bool in_file = chunk < chunks_.size() && !chunks_[chunk].memory;
    const std::size_t run_end = (first | (in_file ? kBucketSteps - 1 : kChunkMask)) + 1;
    const std::size_t count = std::min(last, run_end) - first;
    const double* values = Sample(curve + 1, first);
    AddValues(values, count, into);
    first += count;
  }
}

MonitorRecord::Extent MonitorRecord::CurveExtent(std::size_t curve, std::size_t first,
                                                 std::size_t last) const {
  last = std::min(last, size_);
  if (curve >= curves_ || first >= last) return {};
  Bucket found;
  const auto merge = [&found](const std::vector<Bucket>& buckets, std::size_t from,
                              std::size_t to) {
    for (std::size_t b = from; b < to; ++b) AddBucket(buckets[b], found);
  };
  // Whole buckets, at each level up to where the level above takes over; then the parts of a
  // bucket at each end, which often add nothing to what the whole buckets found.
  const std::size_t lo = RoundUp(first, kBucketSteps);
  const std::size_t hi = last / kBucketSteps * kBucketSteps;
  if (lo > hi) {
    AddPartOfBucket(curve, first, last, found);
  } else {
    const auto& levels = summary_[curve];
    std::size_t from = lo / kBucketSteps;
    std::size_t to = hi / kBucketSteps;
    for (std::size_t level = 0; from < to; ++level) {
      const std::size_t up_from = RoundUp(from, kLevelFanout);
      const std::size_t up_to = to / kLevelFanout * kLevelFanout;
      if (level + 1 == levels.size() || up_from >= up_to) {
        merge(levels[level], from, to);
        break;
      }
      merge(levels[level], from, up_from);
      merge(levels[level], up_to, to);
      from = up_from / kLevelFanout;
      to = up_to / kLevelFanout;
    }
    AddPartOfBucket(curve, first, lo, found);
    AddPartOfBucket(curve, hi, last, found);
  }
  Extent extent;
  if (found.min <= found.max) {
    extent.min = found.min;
    extent.max = found.max;
    extent.any_finite = true;
  }
  extent.any_gap = found.any_gap;
  return extent;
}

void MonitorRecord::AddPartOfBucket(std::size_t curve, std::size_t first, std::size_t last,
                                    Bucket& into) const {
  if (first >= last) return;
  const auto& buckets = summary_[curve][0];
  const std::size_t index = first / kBucketSteps;
  if (index < buckets.size() && !buckets[index].any_gap) {
    const Bucket& whole = buckets[index];
    if (whole.min >= into.min && whole.max <= into.max) return;
    if (whole.rising || whole.falling) {
      const double a = Value(curve, first), b = Value(curve, last - 1);
      into.min = std::min(into.min, std::min(a, b));
      into.max = std::max(into.max, std::max(a, b));
      return;
    }
  }
  ScanRaw(curve, first, last, into);
}

const double* MonitorRecord::FileSample(std::size_t column, std::size_t step) const {
  const std::uint64_t key = (step / kBucketSteps) * (curves_ + 1) + column;
  const std::size_t within = step & (kBucketSteps - 1);
  if (key == hot_key_) return hot_block_ + within;
  if (cache_keys_.empty()) {
    cache_.reset(new (std::nothrow) double[kCacheSets * kCacheWays * kBucketSteps]);
    cache_keys_.assign(kCacheSets * kCacheWays, kNoBlock);
    cache_older_.assign(kCacheSets, 0);
  }
  double* block = spare_;
  if (cache_) {
    const std::size_t set = (key * 0x9E3779B97F4A7C15ull) >> (64 - kCacheSetBits);
    std::size_t way = cache_keys_[set * kCacheWays] == key       ? 0
                      : cache_keys_[set * kCacheWays + 1] == key ? 1
                                                                 : cache_older_[set];
    cache_older_[set] = static_cast<std::uint8_t>(1 - way);
    block = cache_.get() + (set * kCacheWays + way) * kBucketSteps;
    if (cache_keys_[set * kCacheWays + way] == key) {
      hot_key_ = key;
      hot_block_ = block;
      return block + within;
    }
    cache_keys_[set * kCacheWays + way] = key;
  }
  const std::size_t first = (step & kChunkMask) - within;
  std::uint64_t offset =
      chunks_[step >> kChunkShift].offset + (column * kChunkSteps + first) * sizeof(double);
  char* bytes = reinterpret_cast<char*>(block);
  std::size_t done = 0;
  while (done < kBucketSteps * sizeof(double)) {
    const ssize_t n = pread(fd_, bytes + done, kBucketSteps * sizeof(double) - done,
                            static_cast<off_t>(offset + done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<std::size_t>(n);
  }
  // What cannot be read back shows as a gap rather than as a wrong value.
  std::fill(block + done / sizeof(double), block + kBucketSteps,
            std::numeric_limits<double>::quiet_NaN());
  hot_key_ = key;
  hot_block_ = block;
  return block + within;
}

}  // namespace tarn
