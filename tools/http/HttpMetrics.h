// What an operator of the web service watches: GET /healthz and GET /metrics (the Prometheus text
// format), an access log, and every failure logged (a few a minute at most) and counted.
#pragma once
#include <prometheus/counter.h>
#include <prometheus/family.h>
#include <prometheus/gauge.h>
#include <prometheus/histogram.h>
#include <prometheus/registry.h>

#include <chrono>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "api/DiceApi.h"
#include "host/Settings.h"
#include "platform/LogLimit.h"

namespace zr2chat::http {

// One request and its answer, as the server saw them.
struct Exchange {
  std::string_view remote;  // the client's address
  std::string_view method, target;
  unsigned version = 11;
  std::string_view route;  // Metrics::Route of the path; "-" for a request refused before it was read whole
  int status = 0;
  size_t bytes = 0;  // of the answer's body
  std::chrono::steady_clock::duration took{};
  bool head = false;
};

class Metrics {
 public:
  Metrics();
  Metrics(const Metrics&) = delete;
  Metrics& operator=(const Metrics&) = delete;

  // The route a path counts under: the service's paths, a game system's id as ":id", else "other"
  // (a label per path a client makes up would grow without end).
  static std::string_view Route(std::string_view path);

  // Writes a line per answer to file ("-": standard output); false when it cannot be opened.
  bool OpenAccessLog(const std::string& file);

  // Counts an answer and logs it to the access log. The I/O thread's.
  void Answered(const Exchange& exchange);
  void Opened() { open_.Increment(); }
  void Closed() { open_.Decrement(); }
  // A change the settings store made; a store that failed a read or a change; anything else that
  // failed (an exception inside an entry or a request). Any thread; failures are logged.
  void Changed() { changes_.Increment(); }
  void StoreFailed(const std::string& what);
  void Failed(const std::string& what);

  // The Prometheus text format.
  std::string Text() const;

  // The store, with its changes and failures counted here.
  std::unique_ptr<zr2::SettingsStore> Counted(std::unique_ptr<zr2::SettingsStore> store);

 private:
  std::shared_ptr<prometheus::Registry> registry_;
  prometheus::Family<prometheus::Counter>& requests_;
  prometheus::Histogram& latency_;
  prometheus::Counter& rolls_;
  prometheus::Counter& changes_;
  prometheus::Counter& storeErrors_;
  prometheus::Counter& failures_;
  prometheus::Gauge& open_;
  zr2::platform::LogLimit storeLog_, failureLog_;
  std::mutex accessMutex_;
  std::ofstream accessFile_;
  std::ostream* access_ = nullptr;
};

// GET /healthz: 200 when the settings store answers a read, 503 when not. Runs on a worker.
ApiAnswer Health(const InProcessLibrary& library);

}  // namespace zr2chat::http
