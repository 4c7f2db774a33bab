#ifndef BITMAP32_ASYNCWORKER_H
#define BITMAP32_ASYNCWORKER_H

#include <uv.h>

#include <atomic>
#include <memory>

#include "../AddonData.h"
#include "../v8utils.h"

namespace v8utils {

  /**
   * Base of every background job. The JavaScript method makes the worker, records its inputs, optionally sets a
   * callback and hands it to run(); from then on the job's request owns it: work() runs once on a thread-pool
   * thread, and the completion takes it back into a std::unique_ptr, lets done() build the result on the
   * JavaScript thread, destroys the worker and then settles the Promise or calls the callback, inside Node's
   * callback scope for the job.
   *
   * A job still queued or running when its environment is torn down is abandoned: its completion frees the
   * worker without entering JavaScript (see abandonAll).
   */
  class AsyncWorker {
   public:
    v8::Isolate * const isolate;
    uv_work_t request;

    /** Null while the job has not failed; otherwise a static text. Stored only while none is stored. */
    std::atomic<const char *> errorMessage{nullptr};

    /** Set once, when completion begins. Written on the JavaScript thread, read by pool tasks. */
    std::atomic<bool> completed{false};

    v8::Global<v8::Function> callback;
    v8::Global<v8::Promise::Resolver> resolver;

    AddonData * const addon;
    AsyncWorker * prevLive = nullptr;
    AsyncWorker * nextLive = nullptr;

    explicit AsyncWorker(AddonData * addon);
    virtual ~AsyncWorker();

    AsyncWorker(const AsyncWorker &) = delete;
    AsyncWorker & operator=(const AsyncWorker &) = delete;

    /** Stores a callback when the value is a function; returns whether it did. */
    bool setCallback(v8::Local<v8::Value> value);

    /** Stores text unless a text is stored already; the first failure wins. Safe on any thread. */
    void setError(const char * text) {
      const char * expected = nullptr;
      this->errorMessage.compare_exchange_strong(expected, text, std::memory_order_acq_rel);
    }

    bool hasError() const { return this->errorMessage.load(std::memory_order_acquire) != nullptr; }

    /**
     * Starts the job; the worker belongs to this class from here on, even when it cannot be started.
     * Returns the Promise in Promise mode, an empty value in callback mode or when it threw.
     */
    static v8::Local<v8::Value> run(std::unique_ptr<AsyncWorker> worker);

    /**
     * Called by the environment cleanup: marks every job of the environment abandoned, cancels what is still
     * queued and runs the event loop until the completions of the rest have freed their workers. Pool threads may
     * be reading JavaScript memory the jobs keep alive, so the isolate must still be alive; nothing here enters
     * JavaScript.
     */
    static void abandonAll(AddonData * addon);

   protected:
    /** Pool thread: the job itself. Touches no V8 value; reports failure only through setError. */
    virtual void work() = 0;

    /** JavaScript thread, after a successful work(): the job's result. */
    virtual v8::Local<v8::Value> done();

    /** Queues the job on the environment's event loop; false when it could not be queued. */
    virtual bool _start();

    /** Teardown: cancel the requests still waiting in the pool queue. */
    virtual void _cancelQueued();

    /** True once the job should do no more work: it failed, completed or was abandoned. */
    bool stopRequested() const {
      return this->hasError() || this->completed.load(std::memory_order_acquire) ||
             this->abandoned.load(std::memory_order_acquire);
    }

    uv_loop_t * const loop;

    static void _work(uv_work_t * request);
    static void _done(uv_work_t * request, int status);
    /** Completion of a job whose requests have all finished: from here on the job is owned by worker. */
    static void _complete(std::unique_ptr<AsyncWorker> worker);
    static void _resolveOrReject(std::unique_ptr<AsyncWorker> worker);
    v8::Local<v8::Value> _invokeDone();

   private:
    std::atomic<bool> abandoned{false};
    bool requestQueued = false;

    v8::Global<v8::Context> context;
    v8::Global<v8::Object> asyncResource;
    v8compat::ContinuationContext continuation;
    node::async_context asyncContext{0, 0};
  };

}  // namespace v8utils

#endif
