/*
 * Runs a batch of jobs on several threads and lets the caller collect them in job order although
 * they finish in another. StartCopyWorkers comes first, since it sets up the state the threads
 * share; each thread then draws indexes from order under mutex, runs the callback and marks the
 * index done. One condition variable, changed, serves both the wait for a job and the wait for
 * memory, so each waiter tests its own condition again when woken. EndCopyWorkers joins the
 * threads, which must happen before the CopyWorkers is destroyed.
 */
#include "pageimg/site/copy_workers.h"

#include <algorithm>
#include <chrono>

namespace {

#ifdef PAGEIMG_GZIP

// Sets up a worker's compressor, where the workers have one.  Returns false
// where they have none, or memory ran out.
bool StartCompressor(const CopyWorkers* workers, GzipCompressor* compressor) {
  const CopyLevel& level = workers->level;
  return workers->compressors && (level.best ? StartBestGzipCompressor(level.iterations, compressor)
                                             : StartGzipCompressor(level.level, compressor));
}

void EndCompressor(GzipCompressor* compressor) {
  EndGzipCompressor(compressor);
}

#else

// The Windows build has no gzip maker: no worker has a compressor.
bool StartCompressor(const CopyWorkers*, GzipCompressor*) {
  return false;
}

void EndCompressor(GzipCompressor*) {}

#endif  // PAGEIMG_GZIP

// Takes the next job until none is left.
void RunJobs(CopyWorkers* workers) {
  GzipCompressor compressor;
  const bool started = StartCompressor(workers, &compressor);
  for (;;) {
    size_t index;
    {
      std::lock_guard<std::mutex> lock(workers->mutex);
      if (workers->next == workers->order.size())
        break;
      index = workers->order[workers->next++];
    }
    // Runs without the mutex, so that jobs overlap and a job can call HoldCopyMemory and
    // ReleaseCopyMemory, which lock it themselves.
    workers->job(workers, started ? &compressor : NULL, index, workers->context);
    {
      std::lock_guard<std::mutex> lock(workers->mutex);
      // A vector of bool packs neighbouring jobs into one word, so even writes to different
      // indexes need the lock.
      workers->done[index] = true;
      ++workers->done_count;
    }
    workers->changed.notify_all();
  }
  if (started)
    EndCompressor(&compressor);
}

}  // namespace

void StartCopyWorkers(const std::vector<uint64_t>& sizes, const CopyLevel* level, CopyJob job,
                      void* context, CopyWorkers* workers) {
  workers->compressors = level != NULL;
  workers->level = level != NULL ? *level : CopyLevel{false, kGzipSmallestLevel, 0};
  workers->job = job;
  workers->context = context;
  workers->order.clear();
  for (size_t i = 0; i < sizes.size(); ++i)
    workers->order.push_back(i);
  // Jobs of equal size keep their own order: sizes 5, 9, 5 give the order 1, 0, 2.
  std::stable_sort(workers->order.begin(), workers->order.end(),
                   [&](size_t a, size_t b) { return sizes[a] > sizes[b]; });
  workers->next = 0;
  workers->done.assign(sizes.size(), false);
  workers->done_count = 0;
  workers->budget = workers->level.best ? kBestCopyMemoryBudget : kCopyMemoryBudget;
  workers->bytes_held = 0;
  unsigned count = std::thread::hardware_concurrency();
  // The library answers 0 when it cannot tell the number of processors.
  if (count == 0)
    count = 1;
  if (count > sizes.size())
    count = static_cast<unsigned>(sizes.size());
  // Started last, because a worker reads level, job and order as soon as it runs.
  for (unsigned i = 0; i < count; ++i)
    workers->threads.emplace_back(RunJobs, workers);
}

void WaitForCopyJob(CopyWorkers* workers, size_t index, StatusLine* status) {
  std::unique_lock<std::mutex> lock(workers->mutex);
  const unsigned long total = static_cast<unsigned long>(workers->done.size());
  // Jobs end in another order than they are waited for: the line counts each
  // as it ends.
  while (!workers->changed.wait_for(lock, std::chrono::milliseconds(100),
                                    [&] { return workers->done[index]; })) {
    if (status != NULL)
      ShowStatus(status, workers->done_count, total);
  }
}

void EndCopyWorkers(CopyWorkers* workers) {
  for (std::thread& thread : workers->threads)
    thread.join();
  workers->threads.clear();
}

void HoldCopyMemory(CopyWorkers* workers, uint64_t bytes) {
  std::unique_lock<std::mutex> lock(workers->mutex);
  // With 200 MiB held of 256, a request for 100 waits; one for 300 passes only once nothing is
  // held, where it would otherwise wait for ever. A job's own earlier hold counts too, so a second
  // request can wait on its first.
  workers->changed.wait(lock, [&] {
    return workers->bytes_held == 0 || workers->bytes_held + bytes <= workers->budget;
  });
  workers->bytes_held += bytes;
}

void ReleaseCopyMemory(CopyWorkers* workers, uint64_t bytes) {
  {
    std::lock_guard<std::mutex> lock(workers->mutex);
    workers->bytes_held -= bytes;
  }
  workers->changed.notify_all();
}
