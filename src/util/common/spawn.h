#pragma once
// Every long-lived task of the service starts here. The task body gets the thread's stop token;
// an exception that escapes it is logged at error level and ends only that task, never the
// process. Destroying the returned jthread requests stop and waits for the task.
#include <functional>
#include <stop_token>
#include <string>
#include <thread>

namespace quorvel {

std::jthread Spawn(std::string name, std::function<void(std::stop_token)> fn);

}  // namespace quorvel
