#pragma once
// Peak resident memory of this process.

namespace quorvel::bench {

// ru_maxrss of this process, in kilobytes.
long SelfPeakKb();

}  // namespace quorvel::bench
