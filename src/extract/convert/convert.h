#pragma once
// A document's plain text, whatever its format: the entry point of every extraction in gleand.
#include <string>

#include "extract/util/isolate/worker_pool.h"
#include "extract/util/text_result.h"

namespace quorvel::extract::convert {

// Picks the extractor by the path's extension (sniffing the content where extensions are often
// wrong), cleans its text to one line of valid UTF-8 and returns freed memory to the system. Never
// raises: a failure that aborts the extractor (any exception but an ExtractFailure outcome) is
// logged and returned as the error, with empty text; an outcome comes back as the error with the
// cleaned text read so far.
TextResult GetText(const std::string& path);

// GetText in worker processes under the budget, so that a hostile document can cost no more than
// the budget: a worker that overruns is killed and the answer is an error that names the limit
// ("extraction stopped: time limit 60 s"), with empty text. Workers serve one document after
// another while their documents go well (isolate::WorkerPool).
class BoundedText {
 public:
  explicit BoundedText(const isolate::Budget& budget) : workers_(budget, &GetText) {}

  TextResult Get(const std::string& path) { return workers_.Run(path); }

 private:
  isolate::WorkerPool workers_;
};

}  // namespace quorvel::extract::convert
