#ifndef BITMAP32_PARALLELASYNCWORKER_H
#define BITMAP32_PARALLELASYNCWORKER_H

#include <atomic>
#include <cstdint>
#include <memory>

#include "AsyncWorker.h"

namespace v8utils {

  /** Processor count, asked of the system once per process; at least 1. */
  uint32_t getCpusCount();

  extern std::atomic<uint32_t> _cpusCountCache;

  /**
   * A job of loopCount independent items. Up to one pool task per processor (or concurrency tasks) take indices
   * from a shared atomic counter until none is left or an item fails; the last task to finish completes the job.
   */
  class ParallelAsyncWorker : public AsyncWorker {
   public:
    /** Number of items; set by the subclass before run. */
    uint32_t loopCount = 0;

    /** Pool tasks wanted; 0 means one per processor. */
    uint32_t concurrency = 0;

    explicit ParallelAsyncWorker(AddonData * addon);
    ~ParallelAsyncWorker() override;

   protected:
    /** Pool thread: processes item index. Runs alongside other items; touches only its own item, never V8. */
    virtual void parallelWork(uint32_t index) = 0;

    void work() override;
    bool _start() override;
    void _cancelQueued() override;

   private:
    struct Task {
      uv_work_t request;
      bool queued;
    };

    std::unique_ptr<Task[]> tasks;
    uint32_t taskCount = 0;
    int32_t pendingTasks = 0;
    std::atomic<uint32_t> currentIndex{0};

    static void _parallelWork(uv_work_t * request);
    static void _parallelDone(uv_work_t * request, int status);
  };

}  // namespace v8utils

#endif
