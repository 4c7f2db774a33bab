/*
 * Carries a job from the JavaScript thread to libuv's thread pool and back, then settles a Promise
 * or calls a callback. run() sets up the handles and queues the request, _work runs on a pool
 * thread, and _done passes the job to _complete, which restores the caller's context before
 * _resolveOrReject delivers the outcome. Ownership takes the same path: a unique_ptr until queued,
 * a raw pointer in the request's data while libuv holds it, then a unique_ptr again. The liveJobs
 * list records the jobs in flight so that abandonAll can drain them at teardown.
 */
#include "AsyncWorker.h"

#include <utility>

#include "../messages.h"

namespace v8utils {

  namespace {

    const char * const asyncResourceName = "RoaringBitmap32Async";  // the async_hooks type of the jobs

    // Falls back to an empty message when the string cannot be made, so the caller gets an Error
    // object either way.
    v8::Local<v8::Value> newError(v8::Isolate * isolate, const char * message) {
      v8::Local<v8::String> text;
      if (!v8::String::NewFromUtf8(isolate, message, v8::NewStringType::kNormal).ToLocal(&text)) {
        text = v8::String::Empty(isolate);
      }
      return v8::Exception::Error(text);
    }

  }  // namespace

  AsyncWorker::AsyncWorker(AddonData * addon) :
    isolate(addon->isolate), request(), addon(addon), loop(node::GetCurrentEventLoop(addon->isolate)) {
    this->request.data = this;
  }

  AsyncWorker::~AsyncWorker() {
    this->callback.Reset();
    this->resolver.Reset();
    this->context.Reset();
    this->asyncResource.Reset();
    this->continuation.reset();
    // Also reached by workers that never entered the list, such as one whose start failed, so
    // remove() has to accept those.
    this->addon->liveJobs.remove(this);
  }

  bool AsyncWorker::setCallback(v8::Local<v8::Value> value) {
    if (value.IsEmpty() || !value->IsFunction()) {
      return false;
    }
    this->callback.Reset(this->isolate, value.As<v8::Function>());
    return true;
  }

  v8::Local<v8::Value> AsyncWorker::done() { return v8::Local<v8::Value>(); }

  bool AsyncWorker::_start() {
    const int status = this->loop == nullptr ? UV_EINVAL : uv_queue_work(this->loop, &this->request, _work, _done);
    if (status != 0) {
      this->setError(messages::asyncStartFailed);
      return false;
    }
    // Set after queueing without a race: _done runs from the event loop on this same thread, so it
    // cannot have cleared the flag yet.
    this->requestQueued = true;
    return true;
  }

  void AsyncWorker::_cancelQueued() {
    if (this->requestQueued) {
      // Refused (UV_EBUSY) once the pool has picked the request up; its completion then follows the work.
      uv_cancel(reinterpret_cast<uv_req_t *>(&this->request));
    }
  }

  v8::Local<v8::Value> AsyncWorker::run(std::unique_ptr<AsyncWorker> worker) {
    v8::Isolate * isolate = worker->isolate;
    v8::EscapableHandleScope scope(isolate);
    v8::Local<v8::Context> context = isolate->GetCurrentContext();

    v8::Local<v8::Promise> promise;
    // No callback means Promise mode. _resolveOrReject later tells the modes apart by whether
    // resolver is set.
    if (worker->callback.IsEmpty()) {
      v8::Local<v8::Promise::Resolver> resolver;
      if (!v8::Promise::Resolver::New(context).ToLocal(&resolver)) {
        throwTypeError(isolate, messages::promiseFailed);
        return v8::Local<v8::Value>();
      }
      promise = resolver->GetPromise();
      worker->resolver.Reset(isolate, resolver);
    }

    // The async resource carries the caller's async context (AsyncLocalStorage among others) to the completion.
    v8::Local<v8::Object> resource = v8::Object::New(isolate);
    worker->context.Reset(isolate, context);
    worker->asyncResource.Reset(isolate, resource);
    worker->continuation.capture(isolate);
    worker->asyncContext = node::EmitAsyncInit(isolate, resource, asyncResourceName);

    // Inserting after the start is early enough even if the pool finishes at once, since
    // completions wait for this thread's event loop.
    if (worker->_start()) {
      // The queued requests hold the job now; its completion takes it back (_done, _complete).
      worker->addon->liveJobs.insert(worker.get());
      worker.release();
    } else {
      const node::async_context asyncContext = worker->asyncContext;
      // _start has stored an error, so this rejects the Promise or calls the callback before run()
      // returns.
      _resolveOrReject(std::move(worker));
      node::EmitAsyncDestroy(isolate, asyncContext);
    }

    if (promise.IsEmpty()) {
      return v8::Local<v8::Value>();
    }
    return scope.Escape(promise);
  }

  void AsyncWorker::_work(uv_work_t * request) {
    auto * worker = static_cast<AsyncWorker *>(request->data);
    if (!worker->stopRequested()) {
      worker->work();
    }
  }

  void AsyncWorker::_done(uv_work_t * request, int status) {
    std::unique_ptr<AsyncWorker> worker(static_cast<AsyncWorker *>(request->data));
    worker->requestQueued = false;
    // A request cancelled while queued arrives here with UV_ECANCELED. Its work() never ran, so
    // the error keeps done() from building a result.
    if (status != 0) {
      worker->setError(messages::asyncExecutionFailed);
    }
    _complete(std::move(worker));
  }

  void AsyncWorker::_complete(std::unique_ptr<AsyncWorker> worker) {
    v8::Isolate * isolate = worker->isolate;
    if (worker->abandoned.load() || worker->addon->tearingDown || isolate->IsExecutionTerminating()) {
      // The environment is going away: the worker is freed on return, without entering JavaScript.
      return;
    }

    // A libuv callback starts with no handle scope and no entered context, so both are set up
    // before any V8 object is used.
    v8::HandleScope scope(isolate);
    v8::Local<v8::Context> context = worker->context.Get(isolate);
    v8::Context::Scope contextScope(context);
    v8::Local<v8::Object> resource = worker->asyncResource.Get(isolate);
    // Copied now because _resolveOrReject destroys the worker, while EmitAsyncDestroy still needs
    // the ids.
    const node::async_context asyncContext = worker->asyncContext;
    {
      // Leaving the scope runs the tick and microtask queues; an exception thrown by the user's callback inside
      // it is reported like any uncaught exception.
      node::CallbackScope callbackScope(isolate, resource, asyncContext);
      // Must come before the next line, which gives the worker away. Declared second, this scope
      // closes before callbackScope runs the queues.
      const v8compat::ContinuationContext::Scope continuationScope(isolate, worker->continuation);
      _resolveOrReject(std::move(worker));
    }
    node::EmitAsyncDestroy(isolate, asyncContext);
  }

  void AsyncWorker::_resolveOrReject(std::unique_ptr<AsyncWorker> worker) {
    worker->completed.store(true, std::memory_order_release);

    v8::Isolate * isolate = worker->isolate;
    v8::HandleScope scope(isolate);

    v8::Local<v8::Value> result = worker->_invokeDone();
    // Read after _invokeDone, which records an error when done() throws. Read earlier, such a job
    // would resolve with the exception as its result.
    const bool failed = worker->hasError();
    if (result.IsEmpty()) {
      result = v8::Undefined(isolate);
    }
    v8::Local<v8::Context> context = isolate->GetCurrentContext();

    if (!worker->resolver.IsEmpty()) {
      v8::Local<v8::Promise::Resolver> resolver = worker->resolver.Get(isolate);
      // Resolving with an object looks up its "then", which can run JavaScript, so the worker and
      // its handles are released first.
      worker.reset();
      if (failed) {
        resolver->Reject(context, result).FromMaybe(false);
      } else {
        resolver->Resolve(context, result).FromMaybe(false);
      }
      return;
    }

    v8::Local<v8::Function> callback;
    if (!worker->callback.IsEmpty()) {
      // The local handle keeps the function alive once the worker's own handle is reset.
      callback = worker->callback.Get(isolate);
    }
    worker.reset();
    if (callback.IsEmpty()) {
      return;
    }
    // Arguments follow Node's convention: a job whose result is 5 calls callback(null, 5), a
    // failed one callback(error, undefined).
    v8::Local<v8::Value> argv[2];
    if (failed) {
      argv[0] = result;
      argv[1] = v8::Undefined(isolate);
    } else {
      argv[0] = v8::Null(isolate);
      argv[1] = result;
    }
    // No TryCatch stands here, so an exception from the callback stays pending for the enclosing
    // code.
    callback->Call(context, context->Global(), 2, argv).IsEmpty();
  }

  v8::Local<v8::Value> AsyncWorker::_invokeDone() {
    v8::Isolate * isolate = this->isolate;
    v8::EscapableHandleScope scope(isolate);

    const char * stored = this->errorMessage.load(std::memory_order_acquire);
    // A failure recorded earlier skips done(), which therefore need not cope with unfinished work.
    if (stored != nullptr) {
      return scope.Escape(newError(isolate, stored));
    }

    v8::TryCatch tryCatch(isolate);
    v8::Local<v8::Value> result = this->done();

    if (tryCatch.HasCaught()) {
      v8::Local<v8::Value> exception;
      // A termination leaves exception empty and so ends in the generic Error below.
      if (!tryCatch.HasTerminated()) {
        exception = tryCatch.Exception();
      }
      if (exception.IsEmpty()) {
        this->setError(messages::asyncException);
        // Loads the stored text instead of naming the constant: if done() called setError before
        // throwing, that first text is the one kept.
        result = newError(isolate, this->errorMessage.load());
      } else if (exception->IsNullOrUndefined()) {
        this->setError(messages::asyncException);
        // Passed on unchanged: after "throw undefined" the Promise still rejects, with undefined
        // as its reason, because the stored error marks the failure.
        result = exception;
      } else if (exception->IsObject()) {
        this->setError(messages::asyncGeneratedException);
        result = exception;
      } else {
        this->setError(messages::asyncGeneratedException);
        v8::Local<v8::String> text;
        // A thrown primitive is wrapped, so "throw 'x'" gives Error('x'). A symbol cannot be
        // converted to a string and gets the fixed text.
        if (exception->ToString(isolate->GetCurrentContext()).ToLocal(&text)) {
          result = v8::Exception::Error(text);
        } else {
          result = newError(isolate, messages::asyncOperationFailed);
        }
      }
      tryCatch.Reset();
    } else if (this->hasError()) {
      // done() may report failure through setError without throwing. A value it returned as well
      // is kept as the rejection reason.
      if (result.IsEmpty()) {
        result = newError(isolate, this->errorMessage.load());
      }
    } else if (result.IsEmpty()) {
      // done() gave nothing and reported nothing: the job succeeds with undefined.
      result = v8::Undefined(isolate);
    }

    return scope.Escape(result);
  }

  void AsyncWorker::abandonAll(AddonData * addon) {
    if (addon->liveJobs.first == nullptr) {
      return;
    }
    // One loop serves the whole list, since each worker took its loop from the addon's isolate. It
    // is saved here because the workers are freed below.
    uv_loop_t * loop = addon->liveJobs.first->loop;
    for (AsyncWorker * worker = addon->liveJobs.first; worker != nullptr; worker = worker->nextLive) {
      worker->abandoned.store(true, std::memory_order_release);
      // Cancelling does not run the completion here but leaves it to the loop, so the list stays
      // intact during this walk.
      worker->_cancelQueued();
    }
    // Each completion (cancelled or finished) frees its worker and unlinks it; libuv must see every request
    // completed before the loop can be closed.
    while (addon->liveJobs.first != nullptr) {
      if (uv_run(loop, UV_RUN_ONCE) == 0 && addon->liveJobs.first != nullptr && !uv_loop_alive(loop)) {
        // Nothing is pending in libuv any more, so nothing refers to these workers.
        while (addon->liveJobs.first != nullptr) {
          // The destructor unlinks the worker, which moves first on to the next one and lets this
          // loop end.
          delete addon->liveJobs.first;
        }
      }
    }
  }

}  // namespace v8utils
