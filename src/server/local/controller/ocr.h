#pragma once
// The text recognition routes: "/get_ocr_info" (JSON) tells whether recognition can run here and
// for which extensions; "/ocr" (WebSocket) recognises a list of images one after another, stores
// each image's text in the index of the category "image" (fileindex/index_image_file_content.h)
// and reports each image as pending, done or failed. A store failure throws StoreError: the
// stream ends there and its connection is dropped.
#include "server/local/controller/deps.h"
#include "server/local/controller/exchange.h"
#include "server/local/controller/progress_stream.h"

namespace quorvel::server::local::controller {

// Refreshes the OCR flags (never starts the service). Data OcrInfo; meta success.
Reply GetOcrInfo(const Deps& deps, const Request& request);

// Request: OcrReq. Frames: FileOCRRes with every image from the first frame on. A missing file
// fails with a frame of its own; an extension that is no OCR type fails without a frame; every
// other image is recognised and gets a frame with BatchPercent. Then "complete" with the last
// percent.
void Ocr(const Deps& deps, ProgressStream& stream);

}  // namespace quorvel::server::local::controller
