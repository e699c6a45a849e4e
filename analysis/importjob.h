#pragma once

// A reading of a file on a thread of its own. The interface thread asks how far it has come, may
// ask it to stop, and takes the result when it is done.

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>
#include <utility>

#include "analysis/import.h"

namespace analysis {

class ImportJob {
  public:
    using Read = std::function<AssayRows(const ImportProgress&)>;

    // read: the reading, given the progress function that counts the rows and answers the stop;
    // firstRow: the first sheet row read, for the count of rows read at the end. The texts for
    // the grid are made on the same thread.
    ImportJob(Read read, int firstRow)
        : thread_([read = std::move(read), firstRow, this] { Run(read, firstRow); }) {}
    // The strict reading of today's import.
    explicit ImportJob(ImportRequest request)
        : ImportJob(
              [request](const ImportProgress& progress) {
                  return AssayRows{ReadImport(request, progress), {}};
              },
              request.firstRow) {}
    ~ImportJob() {
        Stop();
        thread_.join();
    }
    ImportJob(const ImportJob&) = delete;
    ImportJob& operator=(const ImportJob&) = delete;

    // True when the job ended within the time given.
    bool WaitFor(std::chrono::milliseconds wait) {
        std::unique_lock lock(mutex_);
        return ended_.wait_for(lock, wait, [this] { return done_; });
    }
    bool Done() {
        std::lock_guard lock(mutex_);
        return done_;
    }
    int RowsRead() const { return rowsRead_.load(std::memory_order_relaxed); }
    void Stop() { stop_.store(true); }
    bool Stopped() const { return stop_.load(); }

    // The result of a finished job; rethrows the error it ended with.
    AssayRows& Result() {
        if (failure_) std::rethrow_exception(failure_);
        return result_;
    }
    ImportedRows& Rows() { return Result().rows; }
    ImportTexts& Texts() { return texts_; }

  private:
    void Run(const Read& read, int firstRow) {
        try {
            result_ = read([this](int row) {
                rowsRead_.store(row, std::memory_order_relaxed);
                return !stop_.load(std::memory_order_relaxed);
            });
            rowsRead_.store(std::max(RowsRead(), firstRow + result_.rows.Count() - 1));
            if (!stop_.load()) texts_ = FormatImport(result_.rows);
        } catch (...) {
            failure_ = std::current_exception();
        }
        std::lock_guard lock(mutex_);
        done_ = true;
        ended_.notify_all();
    }

    std::mutex mutex_;
    std::condition_variable ended_;
    bool done_ = false;
    std::atomic<bool> stop_{false};
    std::atomic<int> rowsRead_{0};
    std::exception_ptr failure_;
    AssayRows result_;
    ImportTexts texts_;
    std::thread thread_;  // last: it starts once the members above exist
};

}  // namespace analysis
