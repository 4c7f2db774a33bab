/*
 * Spreads loopCount items over several libuv requests that share one worker. _start queues the
 * tasks, _parallelWork draws indices from currentIndex until they run out or the job must stop,
 * and _parallelDone counts the tasks off until the last one passes the worker to _complete. With
 * at most one task the base class's single request runs work() instead. pendingTasks and the
 * queued flags are touched only on the JavaScript thread and need no lock.
 */
#include "ParallelAsyncWorker.h"

#include "../messages.h"

#include <new>
#include <type_traits>

namespace v8utils {

  std::atomic<uint32_t> _cpusCountCache{0};

  uint32_t getCpusCount() {
    const uint32_t cached = _cpusCountCache.load(std::memory_order_relaxed);
    if (cached != 0) {
      return cached;
    }
    uv_cpu_info_t * cpus = nullptr;
    int count = 0;
    uv_cpu_info(&cpus, &count);
    if (cpus != nullptr) {
      uv_free_cpu_info(cpus, count);
    }
    // A count of zero or less becomes 1, which also keeps 0 free to mean "not asked yet" in the
    // cache.
    const uint32_t result = count > 0 ? static_cast<uint32_t>(count) : 1;
    _cpusCountCache.store(result, std::memory_order_relaxed);
    return result;
  }

  ParallelAsyncWorker::ParallelAsyncWorker(AddonData * addon) : AsyncWorker(addon) {}

  ParallelAsyncWorker::~ParallelAsyncWorker() = default;

  void ParallelAsyncWorker::work() {
    if (this->loopCount == 0 || this->stopRequested()) {
      return;
    }
    for (uint32_t index = 0; index < this->loopCount; ++index) {
      this->parallelWork(index);
      if (this->stopRequested()) {
        return;
      }
    }
  }

  bool ParallelAsyncWorker::_start() {
    if (this->concurrency == 0) {
      this->concurrency = getCpusCount();
    }
    // With 8 wanted tasks, 3 items give 3 tasks and 100 items give 8. No items give 0, and the job
    // still completes through the base request.
    const uint32_t taskCount = this->concurrency < this->loopCount ? this->concurrency : this->loopCount;
    if (taskCount <= 1) {
      return AsyncWorker::_start();
    }

    // The trailing parentheses zero the tasks, so queued is false for those never reached, as
    // _cancelQueued expects.
    this->tasks.reset(new (std::nothrow) Task[taskCount]());
    if (!this->tasks) {
      this->setError(messages::parallelTasksAllocationFailed);
      return false;
    }
    this->taskCount = taskCount;

    for (uint32_t i = 0; i < taskCount; ++i) {
      Task & task = this->tasks[i];
      task.request.data = this;
      if (this->loop == nullptr || uv_queue_work(this->loop, &task.request, _parallelWork, _parallelDone) != 0) {
        this->setError(messages::parallelStartFailed);
        // Tasks queued before the failure see the stored error and take no further items.
        break;
      }
      task.queued = true;
      ++this->pendingTasks;
    }
    // One queued task is enough for true: its request still points at the worker, which must live
    // until _parallelDone reports the error.
    return this->pendingTasks > 0;
  }

  void ParallelAsyncWorker::_cancelQueued() {
    if (!this->tasks) {
      AsyncWorker::_cancelQueued();
      return;
    }
    for (uint32_t i = 0; i < this->taskCount; ++i) {
      if (this->tasks[i].queued) {
        uv_cancel(reinterpret_cast<uv_req_t *>(&this->tasks[i].request));
      }
    }
  }

  void ParallelAsyncWorker::_parallelWork(uv_work_t * request) {
    auto * worker = static_cast<ParallelAsyncWorker *>(request->data);
    if (worker->stopRequested()) {
      return;
    }
    for (;;) {
      const uint32_t before = worker->currentIndex.load(std::memory_order_relaxed);
      // Each index goes to one task. With loopCount 3 the draws 0, 1 and 2 are processed, and a
      // draw of 3 or more ends its task.
      const uint32_t index = worker->currentIndex.fetch_add(1, std::memory_order_relaxed);
      // A smaller index than the one read means the counter went round past its maximum.
      if (index < before || index >= worker->loopCount) {
        return;
      }
      worker->parallelWork(index);
      if (worker->stopRequested()) {
        return;
      }
    }
  }

  void ParallelAsyncWorker::_parallelDone(uv_work_t * request, int status) {
    static_assert(std::is_standard_layout<Task>::value, "a task is reached from its request");
    // The request is the first member of Task, so both have the same address.
    auto * task = reinterpret_cast<Task *>(request);
    auto * worker = static_cast<ParallelAsyncWorker *>(request->data);
    task->queued = false;
    if (status != 0) {
      // A cancelled task may have left items undone.
      worker->setError(messages::asyncExecutionFailed);
    }
    if (--worker->pendingTasks > 0) {
      return;
    }
    // The last task to finish takes the job back from the requests.
    _complete(std::unique_ptr<AsyncWorker>(worker));
  }

}  // namespace v8utils
