#include "deferred_free.h"

#include <pthread.h>
#include <signal.h>


namespace bitmap32 {
  namespace deferred {

    namespace {

      /** The most bytes that wait to be freed at once, unless a single piece is larger. */
      constexpr int64_t mostWaiting = int64_t{256} << 20;

      // The thread and its queue belong to the process: they outlive every environment, and the thread never
      // touches V8, libuv or an environment's data, so a Worker that ends or a process that exits leaves nothing
      // for it to wait for. What still waits at exit is the process's memory, given back with it. The lock and the
      // condition are plain POSIX objects, statically initialised: no destructor runs at exit, where destroying a
      // condition the thread waits on would wait forever.
      pthread_mutex_t lock = PTHREAD_MUTEX_INITIALIZER;
      pthread_cond_t queued = PTHREAD_COND_INITIALIZER;
      Item * first = nullptr;
      Item * last = nullptr;
      int64_t waiting = 0;
      enum class Thread { notStarted, running, failed } thread = Thread::notStarted;

      /** The lock, held for a scope. */
      class Held {
       public:
        Held() { pthread_mutex_lock(&lock); }
        ~Held() { pthread_mutex_unlock(&lock); }
        Held(const Held &) = delete;
        Held & operator=(const Held &) = delete;
      };

      void * freeWaiting(void *) {
        for (;;) {
          pthread_mutex_lock(&lock);
          while (first == nullptr) {
            pthread_cond_wait(&queued, &lock);
          }
          Item * items = first;
          first = last = nullptr;
          pthread_mutex_unlock(&lock);
          while (items != nullptr) {
            Item * item = items;
            items = item->next;
            const int64_t bytes = item->bytes;
            delete item;
            Held held;
            waiting -= bytes;
          }
        }
        return nullptr;
      }

      /** Under lock: the freeing thread, started the first time; false when it cannot start. */
      bool threadRuns() {
        if (thread == Thread::notStarted) {
          // Started with every signal blocked, which it keeps: signals stay the JavaScript thread's to take.
          sigset_t all;
          sigset_t before;
          sigfillset(&all);
          pthread_sigmask(SIG_SETMASK, &all, &before);
          pthread_attr_t attributes;
          pthread_t handle;
          bool started = pthread_attr_init(&attributes) == 0;
          if (started) {
            started = pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED) == 0 &&
                      pthread_create(&handle, &attributes, freeWaiting, nullptr) == 0;
            pthread_attr_destroy(&attributes);
          }
          pthread_sigmask(SIG_SETMASK, &before, nullptr);
          thread = started ? Thread::running : Thread::failed;
        }
        return thread == Thread::running;
      }

    }  // namespace

    bool reserve(int64_t bytes) noexcept {
      Held held;
      // One piece of any size may wait alone: it is given back as soon as the thread gets to it.
      if ((waiting != 0 && waiting + bytes > mostWaiting) || !threadRuns()) {
        return false;
      }
      waiting += bytes;
      return true;
    }

    void cancel(int64_t bytes) noexcept {
      Held held;
      waiting -= bytes;
    }

    void hand(Item * item) noexcept {
      {
        Held held;
        if (last == nullptr) {
          first = item;
        } else {
          last->next = item;
        }
        last = item;
      }
      pthread_cond_signal(&queued);
    }

  }  // namespace deferred
}  // namespace bitmap32
