// Pages made into gzip copies side by side, as compress and stage make them:
// one worker thread a processor, each with a compressor of its own at the
// run's level, the jobs taken largest first so that the last to end is a
// small one, and the memory the jobs hold kept within a budget.  The caller
// takes each job's result in the order of the jobs, as soon as it is done.
#ifndef NETWORK_TOOL_PAGEIMG_SITE_COPY_WORKERS_H_
#define NETWORK_TOOL_PAGEIMG_SITE_COPY_WORKERS_H_

#include <stddef.h>
#include <stdint.h>

#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "pageimg/command/status_line.h"
#include "pageimg/page_bytes/gzip_copy.h"

// Bytes of pages and their copies held in memory at once by all workers
// together, and with the best compressor of Zopfli's work too: sixteen
// Zopfli jobs side by side.  A page too large for it is taken while no other
// is held.
const uint64_t kCopyMemoryBudget = 256ull << 20;
const uint64_t kBestCopyMemoryBudget = 16 * kZopfliJobMemory;

struct CopyWorkers;

// Runs job index with compressor, its worker's, or NULL where none could be
// made (memory ran out, or the build has no gzip maker, as the Windows build
// has none) or none was asked for; context is the one given to
// StartCopyWorkers.
typedef void (*CopyJob)(CopyWorkers* workers, const GzipCompressor* compressor, size_t index,
                        void* context);

struct CopyLevel {
  bool best;  // the best compressor, with iterations of Zopfli
  int level;  // libdeflate's, when not best
  int iterations;
};

struct CopyWorkers {
  bool compressors;  // each worker makes one at level
  CopyLevel level;
  CopyJob job;
  void* context;
  std::vector<size_t> order;  // the jobs, largest first
  size_t next;                // in order, the first job no worker has taken
  std::vector<bool> done;     // by job
  unsigned long done_count;   // of the jobs that have run
  uint64_t budget;
  uint64_t bytes_held;
  std::mutex mutex;
  std::condition_variable changed;  // a job ended, or memory was given back
  std::vector<std::thread> threads;
};

// Starts the workers over jobs of sizes (one a job, to take the largest
// first), each with a compressor at level, or with level NULL none: one a
// processor, none more than the jobs.
void StartCopyWorkers(const std::vector<uint64_t>& sizes, const CopyLevel* level, CopyJob job,
                      void* context, CopyWorkers* workers);

// Waits until job index has run, and meanwhile, with a status line, shows on
// it how many jobs have run.
void WaitForCopyJob(CopyWorkers* workers, size_t index, StatusLine* status = NULL);

// Waits until every worker has ended.
void EndCopyWorkers(CopyWorkers* workers);

// For a job: waits until bytes more fit within the budget, or nothing else
// is held, and holds them; and gives them back.
void HoldCopyMemory(CopyWorkers* workers, uint64_t bytes);
void ReleaseCopyMemory(CopyWorkers* workers, uint64_t bytes);

#endif  // NETWORK_TOOL_PAGEIMG_SITE_COPY_WORKERS_H_
