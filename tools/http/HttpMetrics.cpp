/*
 * Keeps the web service's Prometheus counters, histogram and gauge in one registry, writes the
 * access log, and wraps a settings store so its opens, reads and changes are counted and its
 * failures logged. Metrics::Counted puts a CountedStore around the store, and each view it opens
 * is a CountedView that forwards to the inner view and reports back into the same Metrics, which
 * must outlive them. Answered runs once per answer and writes the access log under its mutex.
 * Health probes the store by driving a change that changes nothing through it.
 */
#include "http/HttpMetrics.h"

#include <prometheus/text_serializer.h>

#include <cstdio>
#include <ctime>
#include <iostream>

#include "platform/Platform.h"

namespace zr2chat::http {
namespace {

// A view that counts the changes it makes and the failures of the store under it.
class CountedView final : public zr2::SettingsView {
 public:
  CountedView(std::unique_ptr<zr2::SettingsView> view, Metrics& metrics) : view_(std::move(view)), metrics_(metrics) {}

  std::optional<std::u16string> Value(zr2::SettingsFile file, std::u16string_view section,
                                      std::u16string_view key) const override {
    std::optional<std::u16string> value;
    // An exception from the inner view is logged with its message and rethrown unchanged, and this
    // view is not marked failed for it.
    try {
      value = view_->Value(file, section, key);
    } catch (const std::exception& error) {
      metrics_.StoreFailed(std::string("a read failed: ") + error.what());
      throw;
    }
    // A store that could not read marks its view failed rather than throw: so is this one, once.
    if (view_->StoreFailed() && !StoreFailed()) {
      metrics_.StoreFailed("a read failed");
      // Value is const while Failed is not, hence the cast; the guard above keeps a view whose
      // reads keep failing from counting that failure more than once.
      const_cast<CountedView*>(this)->Failed();
    }
    return value;
  }

  bool Apply(std::initializer_list<zr2::SettingsFile> files, const zr2::SettingsPlan& plan) override {
    bool made = false;
    try {
      made = view_->Apply(files, plan);
    } catch (const std::exception& error) {
      metrics_.StoreFailed(std::string("a change failed: ") + error.what());
      throw;
    }
    // Only a change actually made is counted; a plan that changes nothing, as Health's does, adds
    // nothing here unless the store failed.
    if (made) {
      metrics_.Changed();
    } else if (view_->StoreFailed()) {
      metrics_.StoreFailed("a change could not be made");
      // This view's outcome follows the inner one: unknown when the store cannot tell whether the
      // change landed, else a plain failure.
      return view_->OutcomeUnknown() ? FailedUnknown() : Failed();
    }
    return made;
  }

 private:
  std::unique_ptr<zr2::SettingsView> view_;
  Metrics& metrics_;
};

class CountedStore final : public zr2::SettingsStore {
 public:
  CountedStore(std::unique_ptr<zr2::SettingsStore> store, Metrics& metrics) : store_(std::move(store)), metrics_(metrics) {}
  std::unique_ptr<zr2::SettingsView> OpenView() override {
    return Counted([&] { return store_->OpenView(); });
  }
  // The call's deadlines and quickness go to the store under it.
  std::unique_ptr<zr2::SettingsView> OpenViewFor(const CallTime& time) override {
    return Counted([&] { return store_->OpenViewFor(time); });
  }

 private:
  template <class Open>
  std::unique_ptr<zr2::SettingsView> Counted(Open open) {
    // Shared by both openers: a store that cannot open is logged with the reason and rethrown, and
    // any view it does open is wrapped so its reads and changes are counted.
    std::unique_ptr<zr2::SettingsView> view;
    try {
      view = open();
    } catch (const std::exception& error) {
      metrics_.StoreFailed(std::string("the store cannot be opened: ") + error.what());
      throw;
    }
    return std::make_unique<CountedView>(std::move(view), metrics_);
  }

  std::unique_ptr<zr2::SettingsStore> store_;
  Metrics& metrics_;
};

// A counter family with one unlabelled member, and that member is returned, since these counts
// carry no labels.
prometheus::Counter& Single(prometheus::Registry& registry, const char* name, const char* help) {
  return prometheus::BuildCounter().Name(name).Help(help).Register(registry).Add({});
}

}  // namespace

// registry_ is declared first, so it exists before the families below register into it. The
// latency buckets run from half a millisecond to ten seconds.
Metrics::Metrics()
    : registry_(std::make_shared<prometheus::Registry>()),
      requests_(prometheus::BuildCounter()
                    .Name("zr2chat_http_requests_total")
                    .Help("Requests answered, by route and status")
                    .Register(*registry_)),
      latency_(prometheus::BuildHistogram()
                   .Name("zr2chat_http_request_duration_seconds")
                   .Help("Time from a request read whole to its answer")
                   .Register(*registry_)
                   .Add({}, prometheus::Histogram::BucketBoundaries{0.0005, 0.001, 0.0025, 0.005, 0.01, 0.025, 0.05,
                                                                    0.1, 0.25, 0.5, 1, 2.5, 5, 10})),
      rolls_(Single(*registry_, "zr2chat_rolls_total", "Rolls and tables answered")),
      changes_(Single(*registry_, "zr2chat_settings_changes_total", "Changes of the rooms' settings made")),
      storeErrors_(Single(*registry_, "zr2chat_store_errors_total", "Reads and changes the settings store failed")),
      failures_(Single(*registry_, "zr2chat_failures_total", "Requests and entry calls that failed inside the service")),
      open_(prometheus::BuildGauge()
                .Name("zr2chat_http_open_connections")
                .Help("Connections open now")
                .Register(*registry_)
                .Add({})) {}

std::string_view Metrics::Route(std::string_view path) {
  for (std::string_view known : {"/", "/healthz", "/metrics", "/v2/version", "/v2/admin", "/v2/game_system",
                                 "/v2/original_table"})
    if (path == known) return known;
  constexpr std::string_view kSystems = "/v2/game_system/";
  // Under the game-system prefix, one segment counts as :id and one segment plus /roll as its
  // roll: /v2/game_system/X gives :id, /v2/game_system/X/roll gives :id/roll, and
  // /v2/game_system/X/y gives other.
  if (!path.starts_with(kSystems)) return "other";
  const std::string_view rest = path.substr(kSystems.size());
  const size_t slash = rest.find('/');
  if (slash == std::string_view::npos) return "/v2/game_system/:id";
  return rest.substr(slash) == "/roll" ? "/v2/game_system/:id/roll" : "other";
}

bool Metrics::OpenAccessLog(const std::string& file) {
  if (file == "-") {
    access_ = &std::cout;
    return true;
  }
  // Opened for appending, so lines from earlier runs stay. When the open fails, access_ is null
  // and Answered logs nothing.
  accessFile_.open(file, std::ios::app);
  access_ = accessFile_ ? &accessFile_ : nullptr;
  return access_ != nullptr;
}

void Metrics::Answered(const Exchange& exchange) {
  requests_.Add({{"route", std::string(exchange.route)}, {"status", std::to_string(exchange.status)}}).Increment();
  const double seconds = std::chrono::duration<double>(exchange.took).count();
  latency_.Observe(seconds);
  const bool rolled = exchange.route == "/v2/game_system/:id/roll" || exchange.route == "/v2/original_table";
  // Only successful roll or table answers count as rolls. A HEAD does not count, because the roll
  // route answers it without rolling.
  if (rolled && exchange.status == 200 && !exchange.head) rolls_.Increment();
  if (access_ == nullptr) return;
  // Common log format, with the time taken (seconds) at the end.
  const std::time_t now = std::time(nullptr);
  std::tm utc{};
  // The time is when the answer is logged, taken in UTC to match the fixed +0000 offset.
  gmtime_r(&now, &utc);
  char when[40];
  std::strftime(when, sizeof when, "%d/%b/%Y:%H:%M:%S +0000", &utc);
  std::string line = std::string(exchange.remote.empty() ? "-" : exchange.remote) + " - - [" + when + "] \"";
  if (exchange.method.empty()) {
    line += "-";
  } else {
    // A target is the client's text: quotes and control characters would break the line.
    std::string target;
    for (const char c : exchange.target)
      target += c == '"' || static_cast<unsigned char>(c) < 0x20 || c == 0x7f ? '?' : c;
    // version holds the major number times ten plus the minor, so 11 prints HTTP/1.1.
    line += std::string(exchange.method) + " " + target + " HTTP/" + std::to_string(exchange.version / 10) + "." +
            std::to_string(exchange.version % 10);
  }
  char took[32];
  std::snprintf(took, sizeof took, "%.6f", seconds);
  line += "\" " + std::to_string(exchange.status) + " " + std::to_string(exchange.bytes) + " " + took + "\n";
  // The line is built before the lock, which covers only the write and flush, so two answers'
  // lines never interleave.
  std::lock_guard lock(accessMutex_);
  *access_ << line << std::flush;
}

void Metrics::StoreFailed(const std::string& what) {
  // Counted here and logged with the store's prefix. Failed below does the same for failures
  // outside the store.
  storeErrors_.Increment();
  storeLog_.Log("zr2chat: settings store: " + what);
}

void Metrics::Failed(const std::string& what) {
  failures_.Increment();
  failureLog_.Log("zr2chat: " + what);
}

std::string Metrics::Text() const { return prometheus::TextSerializer().Serialize(registry_->Collect()); }

std::unique_ptr<zr2::SettingsStore> Metrics::Counted(std::unique_ptr<zr2::SettingsStore> store) {
  return std::make_unique<CountedStore>(std::move(store), *this);
}

ApiAnswer Health(const InProcessLibrary& library) {
  // A change that changes nothing: the store must begin it (a database answer, the INI file be
  // locked and read). A read would not do: a database store answers reads from what it remembers
  // while it is down.
  bool failed = false;
  try {
    const std::unique_ptr<zr2::SettingsView> view = library.OpenSettings();
    (void)view->Apply({zr2::SettingsFile::Library},
                      [](const zr2::SettingsReader&) { return std::optional<zr2::SettingsChange>(); });
    // A store that fails without throwing marks the view instead, so both this path and the catch
    // lead to 503.
    failed = view->StoreFailed();
  } catch (const std::exception&) {
    failed = true;  // counted and logged by the store (Metrics::Counted)
  }
  if (failed) return Refusal("store unavailable", 503);
  return {200, {{"ok", true}}};
}

}  // namespace zr2chat::http
