#pragma once
// Text of images, on request only: each image named by an "/ocr" request goes through the text
// recognition service, and its text and content status are written at once to the "image"
// store, where the content search finds them. One indexer per request, with its own write batch,
// so that requests running side by side share nothing but the store and the service.
//
// Only images that already have their index row get text: text stored without a row would be
// invisible to every search and dropped by the next full run.
#include <functional>
#include <string>

#include "datastore/stores.h"
#include "extract/remote/client/extract_result.h"
#include "search/fileindex/batch_run.h"
#include "util/base/error.h"

namespace quorvel::fileindex {

// The recognised text of one image (lensd's client, Services::Ocr).
using ImageTextFn = std::function<extract::remote::client::ExtractResult(const std::string& path)>;

class IndexImageFileContent {
 public:
  struct Deps {
    const datastore::Stores& stores;
    ImageTextFn recognize;
  };

  explicit IndexImageFileContent(Deps deps);

  // Recognises the image at path and writes its status and text: done (even with no text) when
  // the service answered with text or without an error, failed when it gave an error, missing
  // when the file cannot be examined. Succeeds only for done; otherwise the error is the failed
  // step's text (the file's status error or the service's). An image without an index row fails
  // before the service is asked and nothing is written. Throws StoreError when the store fails.
  Expected<void> IndexImageContent(const std::string& path);

 private:
  Deps deps_;
  BatchRun batch_;
};

}  // namespace quorvel::fileindex
